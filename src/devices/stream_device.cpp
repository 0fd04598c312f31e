// The stream device: the input's bytes handed to the key reader as they come, and the transcript
// of the screen's history.
#include "devices/stream_device.hpp"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <span>

#include "console/program_end.hpp"
#include "platform/byte_streams.hpp"

namespace devices {
namespace {

// discard_keys drops what is buffered and at most this many blocks more: an endless stream
// would otherwise never let it finish.
constexpr int kDiscardBlocks = 16;

}  // namespace

StreamDevice::StreamDevice(int input_fd, int output_fd)
    : input_fd_(input_fd), transcript_(output_fd) {}

bool StreamDevice::fill(bool may_wait) {
  assert(!keys_.ended());
  const std::span<unsigned char> room = keys_.room();
  // Read only once the keys there are taken: what is left is at most an unfinished key.
  assert(!room.empty());
  if (may_wait) flush_before_waiting();
  for (;;) {
    // Readable, at its end, or in error: the read says which.
    if (!may_wait && !platform::input_ready(input_fd_)) return false;
    const std::ptrdiff_t count = platform::read_bytes(input_fd_, room.data(), room.size());
    if (count > 0) {
      keys_.received(static_cast<std::size_t>(count), std::chrono::steady_clock::now());
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!may_wait) return false;
      transcript_.flush();
      platform::wait_for_input(input_fd_);
      continue;
    }
    // The end of the input, or an error reading it, which ends it just the same.
    keys_.input_ended();
    return true;
  }
}

console::Key StreamDevice::read_key() {
  for (;;) {
    if (const std::optional<console::Key> key = keys_.take_key(std::chrono::steady_clock::now())) {
      if (key->code == console::KeyCode::Enter || key->code == console::KeyCode::EndOfInput)
        line_ended();
      if (key->code == console::KeyCode::Enter) ++line_;
      return *key;
    }
    fill(true);
  }
}

void StreamDevice::entry_full() {
  ++refused_;
  input_cut_ = true;
}

void StreamDevice::line_ended() {
  if (refused_ == 0) return;
  console::messages::tell(console::messages::cut_line(line_, refused_));
  refused_ = 0;
}

void StreamDevice::discard_keys() {
  for (int blocks = 0;; ++blocks) {
    keys_.discard_keys(std::chrono::steady_clock::now());
    if (keys_.ended() || blocks == kDiscardBlocks || !fill(false)) return;
  }
}

// Nothing is drawn, heard or watched in a pipe: the transcript is all the output there is.
void StreamDevice::show(const console::Screen&) {}
void StreamDevice::beep() {}
void StreamDevice::pause(std::chrono::milliseconds) {}

void StreamDevice::line_scrolled_off(const console::ScreenLine& line) {
  transcript_.add_line(line);
}

void StreamDevice::screen_clearing(const console::Screen& screen) {
  transcript_.add_screen(screen);
}

void StreamDevice::program_ending(const console::Screen& screen) {
  line_ended();
  transcript_.finish(screen);
}

void StreamDevice::flush_before_waiting() {
  if (transcript_.pending() && !platform::input_ready(input_fd_)) transcript_.flush();
}

}  // namespace devices
