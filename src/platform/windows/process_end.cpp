// No signal ends a Windows process the way it ends a POSIX one: the status alone tells the end.
#include "platform/process_end.hpp"

namespace platform {

void end_by_signal(int /*signal_number*/) {}

}  // namespace platform
