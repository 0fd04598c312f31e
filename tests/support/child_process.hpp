// A child process of the tests: started as a shell would start it, killed and reaped when the
// test lets it go, its end reported as a shell reports it; and what /proc tells of a process
// while it runs (its state, CPU time, memory, its child).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Takes charge of the child `pid`, just forked.
  void adopt(pid_t pid) { pid_ = pid; }
  pid_t pid() const { return pid_; }
  // Whether the child has been reaped.
  bool ended() const { return ended_; }
  // Sends `number` while the child has not been reaped (after that its pid may be another
  // process's).
  void signal(int number) const;
  // Whether the child has ended, without reaping it: its pid stays its own meanwhile.
  bool ended_unreaped() const;
  // Waits for the child to end, calling `meanwhile` between looks (to read its output, so that
  // it never blocks on a full pipe), and reaps it; `before_reaping` runs once it has ended,
  // while its pid is still its own. Its exit status, 128 + the signal's number when a signal
  // ended it, or nothing when the deadline passed.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline,
                               const std::function<void()>& meanwhile,
                               const std::function<void()>& before_reaping = {});
  // Once reaped: whether a signal ended it, rather than an exit with 128 + n.
  bool killed_by_signal() const;
  // Kills the child if it still runs, and reaps it.
  void stop();

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int wait_status_ = 0;
};

// In a child after fork: the signals back at their defaults, no core dumps (the tests kill with
// signals whose default writes one), and `program` run with `arguments`; exits with 127 when it
// cannot be run. With RESIDUO_TEST_EMULATOR set (a command and its options, separated by blanks,
// such as "qemu-aarch64 -L /usr/aarch64-linux-gnu"), the program runs under that emulator: how
// a program built for another processor is tested on this one.
[[noreturn]] void exec_program(const std::string& program,
                               const std::vector<std::string>& arguments);

// Whether programs run under RESIDUO_TEST_EMULATOR; then what /proc tells of their process is
// the emulator's.
bool emulated();

// The program the end-to-end tests run: RESIDUO_TEST_PROGRAM when set (a build for another
// processor, say), otherwise `built`, the program of this build.
std::string program_under_test(const std::string& built);

// From /proc/<pid>: the scheduler state letter ('S' sleeping, 'R' running, 'T' stopped, ...),
// the CPU time used so far in clock ticks (user + system), and memory in kB.
char process_state(pid_t pid);
long cpu_ticks(pid_t pid);
struct Memory {
  long resident_kb = 0;       // VmRSS
  long peak_resident_kb = 0;  // VmHWM
};
Memory memory_of(pid_t pid);
// The CPU ticks a process uses over `interval` (a tick is 10 ms on Linux).
long ticks_over(pid_t pid, std::chrono::milliseconds interval);
// The first child of a process (as a shell script's command), or nothing while it has none.
std::optional<pid_t> first_child_of(pid_t pid);

}  // namespace test_support
