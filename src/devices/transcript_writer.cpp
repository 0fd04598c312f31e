// The transcript writer: the history's lines rendered plain into a large buffer, written out
// when the device is about to wait for input and at the end.
#include "devices/transcript_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/messages.hpp"
#include "console/program_end.hpp"
#include "devices/screen_history.hpp"

namespace devices {

TranscriptWriter::TranscriptWriter(int fd) : fd_(fd) {}

void TranscriptWriter::add_line(const console::ScreenLine& line) {
  if (gone_) return;
  if (size_ + kLineLimit > buffer_.size()) flush();
  size_ +=
      render_line(line, LineStyle{},
                  std::span<char, kRenderedLineLimit>(buffer_.data() + size_, kRenderedLineLimit));
  buffer_[size_++] = '\n';
}

void TranscriptWriter::add_screen(const console::Screen& screen) {
  const int count = history_lines_of(screen);
  for (int line = 0; line < count; ++line)
    add_line(screen.lines[static_cast<std::size_t>(line)]);
}

void TranscriptWriter::flush() {
  if (!write_out()) throw console::ProgramEnd{console::kExitOutputFailed};
}

void TranscriptWriter::finish(const console::Screen& screen) {
  if (gone_) {
    report_failure();  // the failure that ended the program earlier
    return;
  }
  add_screen(screen);
  const bool written = write_out();
  report_failure();
  if (!written) throw console::ProgramEnd{console::kExitOutputFailed};
}

bool TranscriptWriter::write_out() {
  if (gone_) return false;
  std::size_t written = 0;
  while (written < size_) {
    const std::ptrdiff_t count =
        platform::write_bytes(fd_, buffer_.data() + written, size_ - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // A reader that went away (EPIPE; SIGPIPE is ignored) knows why; any other failure is
    // told when the program ends.
    error_ = count < 0 ? errno : ENOSPC;
    gone_ = true;
    size_ = 0;
    return false;
  }
  size_ = 0;
  return true;
}

void TranscriptWriter::report_failure() {
  if (error_ != 0 && error_ != EPIPE) {
    console::messages::tell(console::messages::kStandardOutputWriteFailed, error_);
  }
  error_ = 0;
}

}  // namespace devices
