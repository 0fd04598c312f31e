// The device for a real terminal, through ncurses.
#pragma once

#include "console/device.hpp"

namespace console {

// TODO: TerminalDevice

}  // namespace console
