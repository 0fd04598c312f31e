#include "console/stream_device.hpp"
