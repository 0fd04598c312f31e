// The stream device: the keys of the input bytes (through the byte decoder), and the transcript
// of the screen's history.
#include "console/stream_device.hpp"

#include "console/utf8.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

namespace console {
namespace {

// discard_keys drops what is buffered and at most this many blocks more: an endless stream
// would otherwise never let it finish.
constexpr int kDiscardBlocks = 16;

DecodedKey undecided() {
  return {};
}

constexpr const char* kWriteFailed = "residuo: scrittura sullo standard output non riuscita";

bool is_blank(const ScreenLine& line) {
  return std::ranges::all_of(line, [](const Cell& cell) { return cell.character == U' '; });
}

}  // namespace

StreamDevice::StreamDevice(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old_sigpipe_);
}

StreamDevice::~StreamDevice() {
  sigaction(SIGPIPE, &old_sigpipe_, nullptr);
}

DecodedKey StreamDevice::buffered_key() {
  if (after_carriage_return_) {
    if (input_begin_ == input_end_ && !input_ended_) return undecided();
    after_carriage_return_ = false;
    if (input_begin_ < input_end_ && input_[input_begin_] == '\n') ++input_begin_;
  }
  // Bytes written into a pipe one after the other are keys one after the other: an Esc with
  // something behind it is Esc alone, unless it starts a sequence.
  return decode_key(std::span(input_.data() + input_begin_, input_end_ - input_begin_),
                    input_ended_ ? More::None : More::MayFollow, EscapeThenKey::TwoKeys);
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
    if (!may_wait) {
      pollfd ready{input_fd_, POLLIN, 0};
      const int polled = poll(&ready, 1, 0);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) return false;
      // Readable, at its end, or in error: read says which.
    }
    const ssize_t count = read(input_fd_, input_.data() + input_end_, input_.size() - input_end_);
    if (count > 0) {
      input_end_ += static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!may_wait) return false;
      flush();
      pollfd ready{input_fd_, POLLIN, 0};
      poll(&ready, 1, -1);
      continue;
    }
    // The end of the input, or an error reading it, which ends it just the same.
    input_ended_ = true;
    return true;
  }
}

Key StreamDevice::read_key() {
  buffer_key(true);
  const DecodedKey key = buffered_key();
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
    const DecodedKey key = buffered_key();
    if (key.complete) {
      if (key.key.code == KeyCode::EndOfInput) return;
      input_begin_ += key.length;
      after_carriage_return_ = key.carriage_return;
      continue;
    }
    if (blocks == kDiscardBlocks || !fill(false)) return;
    ++blocks;
  }
}

// Nothing is drawn, heard or watched in a pipe: the transcript is all the output there is.
void StreamDevice::show(const Screen&) {}
void StreamDevice::beep() {}
void StreamDevice::pause(std::chrono::milliseconds) {}

void StreamDevice::line_scrolled_off(const ScreenLine& line) {
  add_line(line);
}

void StreamDevice::screen_clearing(const Screen& screen) {
  add_screen(screen);
}

void StreamDevice::program_ending(const Screen& screen) {
  if (output_gone_) return;  // the failure has been reported; nothing more can go out
  add_screen(screen);
  flush();
}

void StreamDevice::add_line(const ScreenLine& line) {
  if (output_size_ + kLineBytes > output_.size()) flush();
  int end = kScreenColumns;
  while (end > 0 && line[static_cast<std::size_t>(end - 1)].character == U' ')
    --end;
  for (int column = 0; column < end; ++column) {
    output_size_ +=
        encode_utf8(line[static_cast<std::size_t>(column)].character, &output_[output_size_]);
  }
  output_[output_size_++] = '\n';
}

// The lines of the screen down to the last one that holds text. Line 25 counts too: only the
// break stop writes there, and its texts must not be lost.
void StreamDevice::add_screen(const Screen& screen) {
  int last = kScreenLines;
  while (last > 0 && is_blank(screen.lines[static_cast<std::size_t>(last - 1)]))
    --last;
  for (int line = 0; line < last; ++line)
    add_line(screen.lines[static_cast<std::size_t>(line)]);
}

void StreamDevice::flush_before_waiting() {
  if (output_size_ == 0) return;
  pollfd ready{input_fd_, POLLIN, 0};
  while (poll(&ready, 1, 0) < 0 && errno == EINTR) {
  }
  if (ready.revents == 0) flush();
}

void StreamDevice::flush() {
  std::size_t written = 0;
  while (written < output_size_) {
    const ssize_t count = write(output_fd_, output_.data() + written, output_size_ - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{output_fd_, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    // The transcript has nowhere to go: the session ends now, whatever it was doing. A reader
    // that went away (EPIPE; SIGPIPE is ignored) knows why; any other failure is told.
    const int error = count < 0 ? errno : ENOSPC;
    output_gone_ = true;
    output_size_ = 0;
    if (error != EPIPE) (void)std::fprintf(stderr, "%s: %s\n", kWriteFailed, std::strerror(error));
    throw ProgramEnd{kExitOutputFailed};
  }
  output_size_ = 0;
}

}  // namespace console
