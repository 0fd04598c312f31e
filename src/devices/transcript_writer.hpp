// The transcript: the screen's history as plain UTF-8 text on an output stream (a pipe, a file),
// buffered. A write that fails ends the program with kExitOutputFailed.
#pragma once

#include <array>
#include <cstddef>

#include "console/screen.hpp"
#include "devices/line_renderer.hpp"
#include "platform/byte_streams.hpp"

namespace devices {

class TranscriptWriter {
 public:
  // Writes to `fd`, which is not closed. SIGPIPE is ignored while the writer exists: a write to
  // a vanished reader fails instead of killing the program.
  explicit TranscriptWriter(int fd);
  TranscriptWriter(const TranscriptWriter&) = delete;
  TranscriptWriter& operator=(const TranscriptWriter&) = delete;

  // The history as it happens: a line scrolled off the top, the screen before it is cleared.
  void add_line(const console::ScreenLine& line);
  void add_screen(const console::Screen& screen);

  bool pending() const { return size_ > 0; }
  // Writes out what is buffered. When that fails, nothing more is ever written and
  // ProgramEnd{kExitOutputFailed} is thrown.
  void flush();
  // The last screen, and everything buffered, at the end of the program. A failure is told on
  // standard error here, once, unless the reader simply went away (EPIPE): by now a terminal
  // the program ran on is restored and the line stays readable. Throws ProgramEnd when this
  // last write fails.
  void finish(const console::Screen& screen);

 private:
  // One screen line in the transcript, its line feed included.
  static constexpr std::size_t kLineLimit = kRenderedLineLimit + 1;
  // Room for many screens, so a long session costs few writes.
  static constexpr std::size_t kBlock =
      64 * console::kScreenLines * (std::size_t{console::kScreenColumns} * 4 + 1);
  static_assert(kBlock > kLineLimit);

  // Whether everything buffered went out; on failure the error is kept for the report.
  bool write_out();
  void report_failure();

  int fd_;
  platform::BrokenPipeFails broken_pipe_fails_;
  std::array<char, kBlock> buffer_{};
  std::size_t size_ = 0;
  bool gone_ = false;  // a write failed: the transcript has nowhere to go
  int error_ = 0;      // why, until it is told
};

}  // namespace devices
