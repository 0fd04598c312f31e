// The end by a signal on POSIX systems: its default action back, raised, and let through.
#include <csignal>

#include "platform/process_end.hpp"

namespace platform {

void end_by_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  // Pending while it is blocked; let through, it takes effect before sigprocmask returns.
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace platform
