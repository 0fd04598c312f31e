// The device for pipes: keys from the bytes of standard input, the screen's history as plain
// text on standard output.
#pragma once

#include "console/device.hpp"

namespace console {

// TODO: StreamDevice

}  // namespace console
