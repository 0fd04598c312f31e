#include "exponent/exponent.hpp"

namespace exponent {}  // TODO
