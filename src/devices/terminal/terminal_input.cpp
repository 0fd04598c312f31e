// The terminal device's keys: the terminal's bytes read without waiting into the key reader,
// which decides the keys (the escape delay a lone Esc), Ctrl+Z and Ctrl+L taken on the way, and
// the signals the handlers noted acted on between waits.
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>

#include "devices/terminal/terminal_device.hpp"
#include "devices/terminal/terminal_signals.hpp"

namespace devices {

void TerminalDevice::end_if_signalled() {
  if (const int number = terminal_signals::end_signal(); number != 0) {
    terminal_signals::hold_off();
    throw end_for(number);
  }
  if (terminal_signals::take_stop_request()) suspend(Stopping::ThisProcess);
  if (terminal_signals::take_resize()) {
    struct winsize size {};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
    redraw();
  }
  if (terminal_signals::take_resumed()) {
    // Continued after a stop that was not ours (SIGSTOP): the screen may have been spoiled
    // meanwhile, and the cursor shape and the modes are sent again.
    shape_sent_ = -1;
    modes_sent_ = false;
    redraw();
  }
}

void TerminalDevice::read_available() {
  for (;;) {
    const std::span<unsigned char> room = keys_.room();
    if (room.empty()) return;  // keys enough until some are taken
    pollfd ready{input_fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    if ((ready.revents & POLLIN) == 0)
      throw console::ProgramEnd{console::kExitInputEnded};  // hangup, error
    const ssize_t count = read(input_fd_, room.data(), room.size());
    if (count > 0) {
      keys_.received(static_cast<std::size_t>(count), std::chrono::steady_clock::now());
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    throw console::ProgramEnd{
        console::kExitInputEnded};  // end of file or EIO: the terminal has gone away
  }
}

std::optional<console::Key> TerminalDevice::next_key() {
  for (;;) {
    read_available();
    const std::optional<console::Key> key = keys_.take_key(std::chrono::steady_clock::now());
    note_told_foreground();
    if (!key) return std::nullopt;
    if (*key == console::control_key('Z')) {
      // The terminal's suspend key, which raw mode delivers as a byte: it stops the whole
      // process group, as the terminal itself would, so a shell script that started the
      // program stops with it and the shell sees the job stopped.
      suspend(Stopping::WholeGroup);
      continue;
    }
    if (*key == console::control_key('L')) {
      // Paint the whole screen again from the model, as terminal programs do.
      redraw();
      continue;
    }
    return key;
  }
}

void TerminalDevice::note_told_foreground() {
  if (!cursor_in_foreground_ || keys_.foreground() == told_foreground_) return;
  told_foreground_ = keys_.foreground();
  cursor_colour_.off = foreground_restore(told_foreground_);
  if (!fault_leave_.empty()) prepare_fault_restore();
}

// Waits without using the processor until the keyboard has input, a signal arrived, or the
// timeout passed. Throws ProgramEnd when the terminal has gone away.
void TerminalDevice::wait_for_input(int timeout_ms) const {
  const int wake_fd = terminal_signals::wake_fd();
  pollfd fds[2] = {{input_fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int ready = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
  if (ready <= 0) return;  // timeout, or a signal (EINTR): the caller looks at the flags
  if ((fds[1].revents & POLLIN) != 0) terminal_signals::drain_wake();
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    throw console::ProgramEnd{console::kExitInputEnded};
  }
}

console::Key TerminalDevice::read_key() {
  for (;;) {
    end_if_signalled();
    if (const std::optional<console::Key> key = next_key()) return *key;
    // Bytes that may start a longer key wait for the rest only so long.
    const std::optional<std::chrono::milliseconds> rest =
        keys_.rest_wait(std::chrono::steady_clock::now());
    wait_for_input(rest ? static_cast<int>(rest->count()) : -1);
  }
}

void TerminalDevice::discard_keys() {
  keys_.clear();
  if (active_) tcflush(input_fd_, TCIFLUSH);
}

void TerminalDevice::pause(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || terminal_signals::end_signal() != 0) return;
    // Only the wake pipe: keys typed meanwhile stay queued for whoever reads them.
    const int wake_fd = terminal_signals::wake_fd();
    pollfd fd = {wake_fd, POLLIN, 0};
    if (poll(&fd, wake_fd >= 0 ? 1 : 0, static_cast<int>(left.count())) > 0) {
      terminal_signals::drain_wake();
    }
  }
}

}  // namespace devices
