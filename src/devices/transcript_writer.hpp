// The transcript: the screen's history as plain UTF-8 text on an output stream (a pipe, a file),
// buffered, or held back whole while the dialogue is on a terminal that a reader of the stream
// may write to as well (residuo | tee log). A write that fails ends the program with
// kExitOutputFailed; one that waits for a reader gives way to an end the program is asked for
// (stop_when).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "console/program_end.hpp"
#include "console/screen.hpp"
#include "devices/line_renderer.hpp"
#include "platform/byte_streams.hpp"

namespace devices {

// When the transcript goes out: whenever it is flushed (and when its buffer is full), or only
// when it is released or finished, everything kept until then (in memory up to a limit, past
// that in a temporary file, or in memory again where no file can take it: no line is lost).
enum class Holding { None, UntilReleased };

// What a held transcript keeps in memory before it goes to a temporary file.
constexpr std::size_t kHeldInMemory = std::size_t{4} << 20;

class TranscriptWriter {
 public:
  // Writes to `fd`, which is not closed. Its buffer is made here, once. A write to a reader that
  // went away must fail rather than end the program (EPIPE, not SIGPIPE): whoever makes the
  // writer sees to that (platform::BrokenPipeFails, or a SIGPIPE handler of its own).
  explicit TranscriptWriter(int fd, Holding holding = Holding::None,
                            std::size_t memory_limit = kHeldInMemory);
  ~TranscriptWriter();  // the temporary file goes with it
  TranscriptWriter(const TranscriptWriter&) = delete;
  TranscriptWriter& operator=(const TranscriptWriter&) = delete;

  // The history as it happens: a line scrolled off the top, the screen before it is cleared.
  void add_line(const console::ScreenLine& line);
  void add_screen(const console::Screen& screen);

  // Until the end: a program that is to end stops a write that waits for its reader. While a
  // write waits for a stream that takes nothing (a reader that never reads), `check` is asked
  // at least every tenth of a second whether the program is to end; the end it gives stops the
  // transcript for good, without a word, and is thrown.
  using StopCheck = std::function<std::optional<console::ProgramEnd>()>;
  void stop_when(StopCheck check) { stop_check_ = std::move(check); }

  bool held() const { return holding_ == Holding::UntilReleased; }
  bool pending() const { return size_ > 0; }
  // Writes out what is buffered. When that fails, nothing more is ever written and
  // ProgramEnd{kExitOutputFailed} is thrown. Not for a held transcript.
  void flush();
  // Writes out everything held so far; false when that failed (then nothing more is ever
  // written, and finish tells why).
  bool release();
  // With a pipe, returns once its reader has taken everything written (or had a second to) and
  // a moment more to act on it: a tee on the same terminal has then written it there, while the
  // terminal is given back, before the program stops with it.
  void wait_until_taken() const;
  // Whether a write has failed: the transcript has nowhere to go.
  bool failed() const { return gone_; }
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
      std::size_t{64} * console::kScreenLines * (std::size_t{console::kScreenColumns} * 4 + 1);
  static_assert(kBlock > kLineLimit);
  // What the temporary file is read back in at a time.
  static constexpr std::size_t kReadBlock = std::size_t{64} << 10;

  // Whether everything buffered went out; on failure the error is kept for the report.
  bool write_out();
  bool write_bytes(const char* data, std::size_t size);
  int write_watched(const char* data, std::size_t size);
  void report_failure();
  // A held transcript's full buffer moves to what is kept.
  void keep_buffer();
  // Appends to the temporary file (made on first use); the bytes it took.
  std::size_t spill(const char* data, std::size_t size);
  bool release_spilled();

  int fd_;
  Holding holding_;
  std::size_t memory_limit_;
  std::string kept_;           // the held transcript's beginning, up to memory_limit_
  int spill_fd_ = -1;          // its continuation, in an unlinked temporary file; -1 none yet
  bool spilled_ = false;       // the file holds some of it
  bool spill_failed_ = false;  // no file could be made or written: the rest stays in memory
  std::string kept_after_;     // what came after the file could take no more
  std::unique_ptr<std::array<char, kBlock>> buffer_;
  std::size_t size_ = 0;
  StopCheck stop_check_;
  bool gone_ = false;  // a write failed: the transcript has nowhere to go
  int error_ = 0;      // why, until it is told
};

}  // namespace devices
