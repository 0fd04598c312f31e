#include "console/terminal_device.hpp"
