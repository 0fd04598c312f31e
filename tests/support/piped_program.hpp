// The built program on pipes, driven step by step: input written while output is read (so a
// long session never blocks on a full pipe), and waits with deadlines.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace test_support {

using namespace std::chrono_literals;

// What the program's standard output is.
enum class PipedOutput {
  Pipe,        // a pipe the harness reads
  ReaderGone,  // a pipe whose reader is gone from the start
  Full,        // /dev/full: every write fails with ENOSPC
  Closed,      // no descriptor at all
  ReadOnly,    // open, but for reading only
};

struct PipedOptions {
  std::vector<std::string> arguments{};
  PipedOutput output = PipedOutput::Pipe;
  bool input_closed = false;         // started with no standard input at all
  const char* input_path = nullptr;  // standard input opened from this path (read-only) instead
                                     // of the pipe: a directory, say
  bool capture_errors = false;       // standard error on a pipe the harness reads (errors()); else
                                     // the test's own, where a sanitizer's report shows
};

class PipedProgram {
 public:
  // Starts `program` with its standard input and output on pipes, as `options` say.
  explicit PipedProgram(const std::string& program, const PipedOptions& options = {});
  ~PipedProgram();  // kills the program if it still runs
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  // Queues bytes for the program's input; they are written while the harness pumps.
  void send(const std::string& bytes);
  // Closes the program's input once everything queued is written.
  void close_input();
  void signal(int number) const { child_.signal(number); }

  // Pumps until `condition` holds on the output so far, or the deadline passes.
  bool wait_until(const std::function<bool(const std::string&)>& condition,
                  std::chrono::milliseconds deadline = 10s);
  // Pumps until the program has taken all queued input and sleeps waiting for more.
  bool wait_idle(std::chrono::milliseconds deadline = 10s);
  // Its exit status, 128 + the signal's number when a signal ended it, or nothing when the
  // deadline passed; then everything it wrote has been read.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = 10s);
  // Once it has ended: whether a signal ended it.
  bool killed_by_signal() const { return child_.killed_by_signal(); }

  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }
  pid_t pid() const { return child_.pid(); }

 private:
  // Writes what it can of the queued input and reads what is there, waiting at most `timeout`.
  void pump(std::chrono::milliseconds timeout);
  bool reading() const { return output_fd_ >= 0 || errors_fd_ >= 0; }

  ChildProcess child_;
  int input_ = -1;
  int output_fd_ = -1;
  int errors_fd_ = -1;
  std::string pending_;
  bool close_pending_ = false;
  std::string output_;
  std::string errors_;
};

}  // namespace test_support
