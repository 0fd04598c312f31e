// The transcript writer: the history's lines rendered plain into a large buffer, written out
// when the device is about to wait for input and at the end; or, held, kept whole until it is
// released. With a stop check, a write waits for its reader only a moment at a time.
#include "devices/transcript_writer.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "console/program_end.hpp"
#include "devices/screen_history.hpp"

namespace devices {

namespace {

// How long a reader gets to take a released transcript from a pipe, and then to act on it.
constexpr auto kTakeWait = std::chrono::milliseconds(1000);
constexpr auto kActWait = std::chrono::milliseconds(20);
// How often a write that waits for its reader asks whether the program is to end.
constexpr auto kStopCheckEvery = std::chrono::milliseconds(100);

}  // namespace

TranscriptWriter::TranscriptWriter(int fd, Holding holding, std::size_t memory_limit)
    : fd_(fd),
      holding_(holding),
      memory_limit_(memory_limit),
      buffer_(std::make_unique<std::array<char, kBlock>>()) {}

TranscriptWriter::~TranscriptWriter() {
  if (spill_fd_ >= 0) platform::close_scratch_file(spill_fd_);
}

void TranscriptWriter::add_line(const console::ScreenLine& line) {
  if (gone_) return;
  if (size_ + kLineLimit > buffer_->size()) {
    if (holding_ == Holding::UntilReleased) {
      keep_buffer();
    } else {
      flush();
    }
  }
  size_ +=
      render_line(line, LineStyle{},
                  std::span<char, kRenderedLineLimit>(buffer_->data() + size_, kRenderedLineLimit));
  (*buffer_)[size_++] = '\n';
}

void TranscriptWriter::add_screen(const console::Screen& screen) {
  const int count = history_lines_of(screen);
  for (int line = 0; line < count; ++line)
    add_line(screen.lines[static_cast<std::size_t>(line)]);
}

void TranscriptWriter::flush() {
  if (!write_out()) throw console::ProgramEnd{console::kExitOutputFailed};
}

// Nothing is held from here on: what was kept goes out first, then the last screen straight
// from the buffer, so that the end takes no more memory than the program has.
void TranscriptWriter::finish(const console::Screen& screen) {
  if (gone_) {
    report_failure();  // the failure that ended the program earlier
    return;
  }
  bool written = holding_ != Holding::UntilReleased || release();
  holding_ = Holding::None;
  if (written) {
    try {
      add_screen(screen);
      written = write_out();
    } catch (const console::ProgramEnd&) {
      written = false;  // a full buffer could not be written
    }
  }
  report_failure();
  if (!written) throw console::ProgramEnd{console::kExitOutputFailed};
}

void TranscriptWriter::keep_buffer() {
  const char* data = buffer_->data();
  const std::size_t size = size_;
  if (!spilled_ && !spill_failed_ && kept_.size() + size <= memory_limit_) {
    try {
      kept_.append(data, size);
      size_ = 0;
      return;
    } catch (const std::bad_alloc&) {
      // No room in memory: the temporary file takes it, and what follows.
    }
  }
  std::size_t taken = 0;
  if (!spill_failed_ && kept_after_.empty()) taken = spill(data, size);
  if (taken < size) {
    // Nor in the file: in memory after all. Should that fail too, the rest stays at the
    // buffer's start, and goes out when the program ends for the lack of memory.
    std::memmove(buffer_->data(), data + taken, size - taken);
    size_ = size - taken;
    kept_after_.append(buffer_->data(), size_);
  }
  size_ = 0;
}

std::size_t TranscriptWriter::spill(const char* data, std::size_t size) {
  if (spill_fd_ < 0) spill_fd_ = platform::scratch_file();
  std::size_t taken = 0;
  while (spill_fd_ >= 0 && taken < size) {
    const std::ptrdiff_t count = platform::write_bytes(spill_fd_, data + taken, size - taken);
    if (count > 0) {
      taken += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (taken > 0) spilled_ = true;
  if (taken < size) spill_failed_ = true;
  return taken;
}

bool TranscriptWriter::release() {
  if (gone_) return false;
  const bool written = write_bytes(kept_.data(), kept_.size()) && release_spilled() &&
                       write_bytes(kept_after_.data(), kept_after_.size()) && write_out();
  kept_.clear();
  kept_.shrink_to_fit();
  kept_after_.clear();
  kept_after_.shrink_to_fit();
  spill_failed_ = false;
  return written;
}

// The temporary file's text, from its start, then the file emptied for what comes next. It is
// read through a block of static storage: the buffer still holds what comes after it, and the
// end of a program short of memory must not need more.
bool TranscriptWriter::release_spilled() {
  if (!spilled_) return true;
  spilled_ = false;
  static std::array<char, kReadBlock> block;
  std::int64_t offset = 0;
  for (;;) {
    const std::ptrdiff_t count = platform::read_at(spill_fd_, block.data(), block.size(), offset);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    if (!write_bytes(block.data(), static_cast<std::size_t>(count))) return false;
    offset += count;
  }
  if (!platform::empty_scratch_file(spill_fd_)) {
    platform::close_scratch_file(spill_fd_);  // a fresh file next time
    spill_fd_ = -1;
  }
  return true;
}

void TranscriptWriter::wait_until_taken() const {
  if (platform::wait_until_read(fd_, kTakeWait)) std::this_thread::sleep_for(kActWait);
}

bool TranscriptWriter::write_out() {
  const bool written = write_bytes(buffer_->data(), size_);
  size_ = 0;
  return written;
}

bool TranscriptWriter::write_bytes(const char* data, std::size_t size) {
  if (gone_) return false;
  const int error = stop_check_ ? write_watched(data, size) : platform::write_all(fd_, data, size);
  if (error == 0) return true;
  // A reader that went away (EPIPE; SIGPIPE is ignored) knows why; any other failure is told
  // when the program ends.
  error_ = error;
  gone_ = true;
  return false;
}

// As platform::write_all, a part at a time, asking between the parts and between the waits
// for a reader whether the program is to end.
int TranscriptWriter::write_watched(const char* data, std::size_t size) {
  while (size > 0) {
    if (const std::optional<console::ProgramEnd> end = stop_check_()) {
      gone_ = true;  // nothing more is written, and nothing is told
      throw console::ProgramEnd{end->status, end->signal};
    }
    const std::ptrdiff_t count = platform::write_bytes_within(fd_, data, size, kStopCheckEvery);
    if (count > 0) {
      data += count;
      size -= static_cast<std::size_t>(count);
    } else if (count < 0) {
      return errno;
    }
  }
  return 0;
}

void TranscriptWriter::report_failure() {
  if (error_ != 0 && error_ != EPIPE) {
    console::messages::tell(console::messages::kStandardOutputWriteFailed, error_);
  }
  error_ = 0;
}

}  // namespace devices
