// Handlers that set a flag and write a byte to the wake pipe: both are safe in a handler, and
// the main path does the rest.
#include "console/terminal_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/device.hpp"

namespace console::terminal_signals {
namespace {

volatile std::sig_atomic_t end_signal_number = 0;  // SIGINT, SIGTERM or SIGHUP arrived
volatile std::sig_atomic_t resize_pending = 0;     // SIGWINCH arrived
volatile std::sig_atomic_t resumed_pending = 0;    // SIGCONT arrived
int wake_pipe[2] = {-1, -1};

void wake() {
  if (wake_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void on_end_signal(int number) {
  end_signal_number = number;
  wake();
}
void on_resize(int) {
  resize_pending = 1;
  wake();
}
void on_resume(int) {
  resumed_pending = 1;
  wake();
}

struct HandledSignal {
  int number;
  void (*handler)(int);
  struct sigaction previous;
};
// SIGTSTP stays with ncurses.
HandledSignal handled_signals[] = {
    {SIGINT, on_end_signal, {}}, {SIGTERM, on_end_signal, {}}, {SIGHUP, on_end_signal, {}},
    {SIGWINCH, on_resize, {}},   {SIGCONT, on_resume, {}},
};

}  // namespace

void install() {
  if (pipe(wake_pipe) == 0) {
    for (const int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  for (auto& handled : handled_signals) {
    struct sigaction action {};
    action.sa_handler = handled.handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal must cut the key wait short
    sigaction(handled.number, &action, &handled.previous);
  }
}

void restore() {
  for (auto& handled : handled_signals)
    sigaction(handled.number, &handled.previous, nullptr);
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int end_signal() {
  return end_signal_number;
}

int exit_status_for(int signal_number) {
  return signal_number == SIGINT ? kExitBreak : kExitInputEnded;
}

bool take_resize() {
  if (resize_pending == 0) return false;
  resize_pending = 0;
  return true;
}

bool take_resumed() {
  if (resumed_pending == 0) return false;
  resumed_pending = 0;
  return true;
}

int wake_fd() {
  return wake_pipe[0];
}

void drain_wake() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace console::terminal_signals
