// Handlers that set a flag and write a byte to the wake pipe, both safe in a handler, and leave
// the rest to the main path; only the fault handler restores the terminal itself, because after
// a fault there is no main path to come back to.
#include "devices/terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "console/program_end.hpp"

namespace devices::terminal_signals {
namespace {

volatile std::sig_atomic_t end_signal_number = 0;  // the first signal that asked for the end
volatile std::sig_atomic_t resize_pending = 0;     // SIGWINCH arrived
volatile std::sig_atomic_t resumed_pending = 0;    // SIGCONT arrived
volatile std::sig_atomic_t stop_requested = 0;     // SIGTSTP arrived
int wake_pipe[2] = {-1, -1};
bool stop_allowed = true;
bool held_off = false;  // the end has begun: hold_off has blocked the ending signals

// What the fault handler restores, written only while it is disarmed.
volatile std::sig_atomic_t fault_restore_armed = 0;
int fault_fd = -1;
termios fault_modes{};
std::array<char, kLeaveCapacity> fault_leave{};
std::size_t fault_leave_size = 0;

// Signals whose default action ends the process and that come from outside, at any moment.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// Signals that a fault of the program itself raises, synchronously: the program cannot go on.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

bool is_ending_signal(int number) {
  for (const int ending : kEndingSignals) {
    if (ending == number) return true;
  }
  return number >= SIGRTMIN && number <= SIGRTMAX;  // real-time signals end it too
}

bool is_fault_signal(int number) {
  return std::ranges::find(kFaultSignals, number) != std::ranges::end(kFaultSignals);
}

const sigset_t& ending_signals() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (int number = 1; number < NSIG; ++number) {
      if (is_ending_signal(number)) sigaddset(&signals, number);
    }
    return signals;
  }();
  return set;
}

// A copy for the handlers, made by install: a handler must not run the initialisation above.
sigset_t ending_signals_copy;

void wake() {
  if (wake_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

// The handlers block every ending signal while they run, so the first one to arrive stays
// the one recorded. From the first on, the ending signals stay blocked once the handler has
// returned too (the mask restored then is the one in the interrupted context), as the main path
// would block them when it sees the flag: until then a storm of them (during a calculation,
// which looks at no flag) would run this handler over and over and stretch the calculation.
void on_end_signal(int number, siginfo_t* info, void* context) {
  // The kernel sends a write to a pipe without a reader SIGPIPE as from the writing process
  // itself; no one else sends it that way but the program, which never does.
  if (number == SIGPIPE && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid())
    return;
  if (end_signal_number == 0) end_signal_number = number;
  auto* interrupted = static_cast<ucontext_t*>(context);
  for (int ending = 1; ending < NSIG; ++ending) {
    if (sigismember(&ending_signals_copy, ending) == 1) sigaddset(&interrupted->uc_sigmask, ending);
  }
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
void on_stop_request(int) {
  stop_requested = 1;
  wake();
}

void on_fault(int number) {
  if (fault_restore_armed != 0) {
    fault_restore_armed = 0;
    [[maybe_unused]] const ssize_t n = write(fault_fd, fault_leave.data(), fault_leave_size);
    tcsetattr(fault_fd, TCSANOW, &fault_modes);
  }
  // SA_RESETHAND has put the default back. Raised again, the signal is blocked until this
  // handler returns and then takes its usual effect, whether a fault raised it or kill sent it.
  raise(number);
}

// The handler for `number`, or null for a signal left as it is (and for the ending signals,
// whose handler takes the context: on_end_signal).
void (*handler_for(int number))(int) {
  switch (number) {
    case SIGWINCH:
      return on_resize;
    case SIGCONT:
      return on_resume;
    case SIGTSTP:
      return on_stop_request;
    default:
      break;
  }
  if (is_fault_signal(number)) return on_fault;
  return nullptr;
}

struct Previous {
  bool replaced = false;
  struct sigaction action {};
};
std::array<Previous, NSIG> previous_actions{};

}  // namespace

void install() {
  ending_signals_copy = ending_signals();
  if (pipe(wake_pipe) == 0) {
    for (const int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  for (int number = 1; number < NSIG; ++number) {
    const bool ending = is_ending_signal(number);
    void (*const handler)(int) = handler_for(number);
    if (handler == nullptr && !ending) continue;
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0) continue;
    // An ignored signal stays ignored, as whoever started the program asked (nohup, a shell
    // without job control); a fault signal that someone already catches (a sanitizer) is left
    // to them.
    const bool keep = (current.sa_handler == SIG_IGN && number != SIGWINCH && number != SIGCONT) ||
                      (handler == on_fault && current.sa_handler != SIG_DFL);
    if (number == SIGTSTP) stop_allowed = current.sa_handler != SIG_IGN;
    if (keep) continue;
    struct sigaction action {};
    if (ending) {
      action.sa_sigaction = on_end_signal;
    } else {
      action.sa_handler = handler;
    }
    action.sa_mask = ending_signals();
    sigaddset(&action.sa_mask, SIGTSTP);
    sigaddset(&action.sa_mask, SIGWINCH);
    sigaddset(&action.sa_mask, SIGCONT);
    // No SA_RESTART: a signal must cut the key wait short.
    action.sa_flags = ending ? SA_SIGINFO : handler == on_fault ? SA_RESETHAND : 0;
    auto& previous = previous_actions[static_cast<std::size_t>(number)];
    previous.replaced = sigaction(number, &action, &previous.action) == 0;
  }
}

void restore() {
  disarm_fault_restore();
  for (int number = 1; number < NSIG; ++number) {
    auto& previous = previous_actions[static_cast<std::size_t>(number)];
    if (previous.replaced) sigaction(number, &previous.action, nullptr);
    previous.replaced = false;
  }
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int end_signal() {
  return end_signal_number;
}

int requested_end() {
  if (!held_off) return end_signal_number;
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int number = 1; number < NSIG; ++number) {
    if (sigismember(&pending, number) == 1 && sigismember(&ending_signals(), number) == 1)
      return number;
  }
  return 0;
}

int exit_status_for(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return console::kExitBreak;
    case SIGTERM:
    case SIGHUP:
      return console::kExitInputEnded;
    default:
      return 128 + signal_number;
  }
}

bool ends_by_raising(int signal_number) {
  return signal_number != SIGINT && signal_number != SIGTERM && signal_number != SIGHUP;
}

void hold_off() {
  sigprocmask(SIG_BLOCK, &ending_signals(), nullptr);
  held_off = true;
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

bool take_stop_request() {
  if (stop_requested == 0) return false;
  stop_requested = 0;
  return true;
}

bool may_stop() {
  return stop_allowed;
}

void stop(bool whole_group) {
  struct sigaction stop_at_default {};
  stop_at_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_at_default.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop_at_default, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &only, &before);
  // The signal reaches this process before kill returns: it returns once the process has been
  // continued.
  kill(whole_group ? 0 : getpid(), SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  stop_requested = 0;
}

void arm_fault_restore(int fd, const termios& modes, std::string_view leave) {
  fault_restore_armed = 0;
  fault_fd = fd;
  fault_modes = modes;
  fault_leave_size = leave.size() <= fault_leave.size() ? leave.size() : 0;
  if (fault_leave_size > 0) std::memcpy(fault_leave.data(), leave.data(), fault_leave_size);
  // The handler must see all of it written before it sees the restore armed.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fault_restore_armed = 1;
}

void disarm_fault_restore() {
  fault_restore_armed = 0;
}

int wake_fd() {
  return wake_pipe[0];
}

void drain_wake() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace devices::terminal_signals
