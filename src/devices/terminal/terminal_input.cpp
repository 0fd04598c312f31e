// The terminal device's keys: the terminal's bytes read without waiting, decoded once they
// decide a key (the escape delay decides a lone Esc), Ctrl+Z and Ctrl+L taken on the way, and
// the signals the handlers noted acted on between waits.
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <span>

#include "devices/terminal/terminal_device.hpp"
#include "devices/terminal/terminal_signals.hpp"

namespace devices {

using console::decode_key;
using console::DecodedKey;
using console::EscapeThenKey;
using console::More;

namespace {

// How long the rest of a key may take to arrive after its first bytes (a lone Esc is known only
// when nothing follows it). Long enough for a slow or jittery remote link, short enough that
// Esc does not feel late.
constexpr std::chrono::milliseconds kDefaultEscapeDelay{100};

}  // namespace

// ESCDELAY, in milliseconds as ncurses reads it; the default where it is unset or no number.
std::chrono::milliseconds TerminalDevice::escape_delay_from_environment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscapeDelay;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value < 0 || value > INT_MAX) return kDefaultEscapeDelay;
  return std::chrono::milliseconds(value);
}

void TerminalDevice::end_if_signalled() {
  if (const int number = terminal_signals::end_signal(); number != 0) {
    terminal_signals::hold_off();
    ending_signal_ = number;
    throw console::ProgramEnd{terminal_signals::exit_status_for(number)};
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
    // meanwhile, and the cursor shape and keypad-transmit mode are sent again.
    shape_sent_ = -1;
    redraw();
    keypad(stdscr, TRUE);
  }
}

void TerminalDevice::read_available() {
  if (input_begin_ > 0) {
    std::memmove(input_.data(), input_.data() + input_begin_, input_end_ - input_begin_);
    input_end_ -= input_begin_;
    input_begin_ = 0;
  }
  while (input_end_ < input_.size()) {
    pollfd ready{input_fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    if ((ready.revents & POLLIN) == 0)
      throw console::ProgramEnd{console::kExitInputEnded};  // hangup, error
    const ssize_t count = read(input_fd_, input_.data() + input_end_, input_.size() - input_end_);
    if (count > 0) {
      input_end_ += static_cast<std::size_t>(count);
      last_input_ = std::chrono::steady_clock::now();
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    throw console::ProgramEnd{
        console::kExitInputEnded};  // end of file or EIO: the terminal has gone away
  }
}

bool TerminalDevice::rest_overdue() const {
  return std::chrono::steady_clock::now() >= last_input_ + escape_delay_;
}

int TerminalDevice::rest_wait_ms() const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_input_ + escape_delay_ -
                                                                 std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::optional<DecodedKey> TerminalDevice::front_key() {
  for (;;) {
    read_available();
    const std::span bytes(input_.data() + input_begin_, input_end_ - input_begin_);
    // A terminal sends Alt with a key as Esc and the key at once.
    DecodedKey key = decode_key(bytes, More::MayFollow, EscapeThenKey::AltCombination);
    if (!key.complete && !bytes.empty() && rest_overdue()) {
      key = decode_key(bytes, More::None, EscapeThenKey::AltCombination);
    }
    if (!key.complete) return std::nullopt;
    if (key.key == console::control_key('Z')) {
      // The terminal's suspend key, which raw mode delivers as a byte: it stops the whole
      // process group, as the terminal itself would, so a shell script that started the
      // program stops with it and the shell sees the job stopped.
      input_begin_ += key.length;
      suspend(Stopping::WholeGroup);
      continue;
    }
    if (key.key == console::control_key('L')) {
      // Paint the whole screen again from the model, as terminal programs do.
      input_begin_ += key.length;
      redraw();
      continue;
    }
    return key;
  }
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
    if (const std::optional<DecodedKey> key = front_key()) {
      input_begin_ += key->length;
      return key->key;
    }
    // Bytes that may start a longer key wait for the rest only so long.
    wait_for_input(input_begin_ < input_end_ ? rest_wait_ms() : -1);
  }
}

bool TerminalDevice::key_available() {
  if (terminal_signals::end_signal() != 0) return true;
  end_if_signalled();
  return front_key().has_value();
}

void TerminalDevice::discard_keys() {
  input_begin_ = 0;
  input_end_ = 0;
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
