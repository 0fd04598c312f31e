#include "exponent/exponent.hpp"

namespace exponent {}  // namespace exponent
