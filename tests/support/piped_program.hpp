// The built program on pipes, driven step by step: input written while output is read (so a
// long session never blocks on a full pipe), waits with deadlines, and what /proc tells about
// the running process (its state, CPU time, memory).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace test_support {

using namespace std::chrono_literals;

class PipedProgram {
 public:
  // Starts `program` with its standard input and output on pipes; standard error stays the
  // test's own. `environment` entries ("NAME=value") are added to the test's environment.
  explicit PipedProgram(const std::string& program, const std::string& environment = {});
  ~PipedProgram();  // kills the program if it still runs
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  // Queues bytes for the program's input; they are written while the harness pumps.
  void send(const std::string& bytes);
  // Closes the program's input once everything queued is written.
  void close_input();
  void signal(int number) const;

  // Pumps until `condition` holds on the output so far, or the deadline passes.
  bool wait_until(const std::function<bool(const std::string&)>& condition,
                  std::chrono::milliseconds deadline = 10s);
  // Pumps until the program has taken all queued input and sleeps waiting for more.
  bool wait_idle(std::chrono::milliseconds deadline = 10s);
  // Its exit status, 128 + the signal's number when a signal ended it, or nothing when the
  // deadline passed.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = 10s);

  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  void pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_fd_ = -1;
  std::string pending_;
  bool close_pending_ = false;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
};

// From /proc/<pid>: the scheduler state letter ('S' sleeping, 'R' running, ...), the CPU time
// used so far in clock ticks (user + system), and memory in kB.
char process_state(pid_t pid);
long cpu_ticks(pid_t pid);
struct Memory {
  long resident_kb = 0;       // VmRSS
  long peak_resident_kb = 0;  // VmHWM
};
Memory memory_of(pid_t pid);

// The CPU ticks a process uses over `interval` (a tick is 10 ms on Linux).
long ticks_over(pid_t pid, std::chrono::milliseconds interval);

}  // namespace test_support
