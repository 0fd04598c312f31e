// The stream device: the keys of the input bytes (through the byte decoder), and the transcript
// of the screen's history.
#include "devices/stream_device.hpp"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform/byte_streams.hpp"

namespace devices {
namespace {

// discard_keys drops what is buffered and at most this many blocks more: an endless stream
// would otherwise never let it finish.
constexpr int kDiscardBlocks = 16;

console::DecodedKey undecided() {
  return {};
}

}  // namespace

StreamDevice::StreamDevice(int input_fd, int output_fd)
    : input_fd_(input_fd), transcript_(output_fd) {}

console::DecodedKey StreamDevice::buffered_key() {
  if (after_carriage_return_) {
    if (input_begin_ == input_end_ && !input_ended_) return undecided();
    after_carriage_return_ = false;
    if (input_begin_ < input_end_ && input_[input_begin_] == '\n') ++input_begin_;
  }
  // Bytes written into a pipe one after the other are keys one after the other: an Esc with
  // something behind it is Esc alone, unless it starts a sequence.
  using console::More;
  return console::decode_key(std::span(input_.data() + input_begin_, input_end_ - input_begin_),
                             input_ended_ ? More::None : More::MayFollow,
                             console::EscapeThenKey::TwoKeys);
}

bool StreamDevice::buffer_key(bool may_wait) {
  while (!buffered_key().complete) {
    if (!fill(may_wait)) return false;
  }
  return true;
}

bool StreamDevice::fill(bool may_wait) {
  assert(!input_ended_);
  // The bytes not yet taken (at most an unfinished key) move to the front.
  const std::size_t kept = input_end_ - input_begin_;
  if (input_begin_ > 0) std::memmove(input_.data(), input_.data() + input_begin_, kept);
  input_begin_ = 0;
  input_end_ = kept;
  assert(input_end_ < input_.size());
  if (may_wait) flush_before_waiting();
  for (;;) {
    // Readable, at its end, or in error: the read says which.
    if (!may_wait && !platform::input_ready(input_fd_)) return false;
    const std::ptrdiff_t count =
        platform::read_bytes(input_fd_, input_.data() + input_end_, input_.size() - input_end_);
    if (count > 0) {
      input_end_ += static_cast<std::size_t>(count);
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
    input_ended_ = true;
    return true;
  }
}

console::Key StreamDevice::read_key() {
  buffer_key(true);
  const console::DecodedKey key = buffered_key();
  input_begin_ += key.length;
  after_carriage_return_ = key.carriage_return;
  return key.key;
}

bool StreamDevice::key_available() {
  return buffer_key(false);
}

void StreamDevice::discard_keys() {
  int blocks = 0;
  for (;;) {
    const console::DecodedKey key = buffered_key();
    if (key.complete) {
      if (key.key.code == console::KeyCode::EndOfInput) return;
      input_begin_ += key.length;
      after_carriage_return_ = key.carriage_return;
      continue;
    }
    if (blocks == kDiscardBlocks || !fill(false)) return;
    ++blocks;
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
  transcript_.finish(screen);
}

void StreamDevice::flush_before_waiting() {
  if (transcript_.pending() && !platform::input_ready(input_fd_)) transcript_.flush();
}

}  // namespace devices
