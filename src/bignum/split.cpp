#include "bignum/chunk_number.hpp"

namespace bignum {}  // namespace bignum
