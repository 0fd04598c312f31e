// The child process: reaping with waitid and waitpid, the start as a shell would give it, and
// readings of /proc/<pid>/stat, /proc/<pid>/status and /proc/<pid>/task/<pid>/children.
#include "support/child_process.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace test_support {

// Signals, waits for and reaps one child, sets up the exec on the child's side of a fork, and
// parses /proc text into numbers. The child's methods share pid_, ended_ and wait_status_: once
// waitpid has returned the pid, ended_ stays true, the status is final and no further signal goes
// out. The pid_ > 0 guards matter because pid_ is -1 before adopt, and kill with -1 addresses
// every process the caller may signal.
void ChildProcess::signal(int number) const {
  if (pid_ > 0 && !ended_) kill(pid_, number);
}

bool ChildProcess::ended_unreaped() const {
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie, so the later waitpid still finds it. With WNOHANG, waitid
  // also returns 0 while the child runs; the zeroed si_pid then differs from pid_.
  return pid_ > 0 && !ended_ &&
         waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds deadline,
                                           const std::function<void()>& meanwhile,
                                           const std::function<void()>& before_reaping) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!ended_) {
    // Looking before the deadline test means a child that has already ended is reported even with
    // a deadline of 0. The loop has no pause of its own, so `meanwhile` sets its pace.
    if (ended_unreaped()) {
      if (before_reaping) before_reaping();
      if (waitpid(pid_, &wait_status_, 0) != pid_) return std::nullopt;
      ended_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    meanwhile();
  }
  // A child reaped earlier skips the loop and gives its stored status again. SIGKILL, number 9,
  // gives 137.
  return WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : 128 + WTERMSIG(wait_status_);
}

bool ChildProcess::killed_by_signal() const {
  return ended_ && WIFSIGNALED(wait_status_);
}

void ChildProcess::stop() {
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGKILL);
  ended_ = waitpid(pid_, &wait_status_, 0) == pid_;
}

void exec_program(const std::string& program, const std::vector<std::string>& arguments) {
  // An ignored signal stays ignored across exec, so the defaults must be restored here.
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGPIPE})
    (void)std::signal(number, SIG_DFL);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  std::vector<std::string> words;
  if (const char* emulator = std::getenv("RESIDUO_TEST_EMULATOR")) {
    std::istringstream command(emulator);
    for (std::string word; command >> word;)
      words.push_back(word);
  }
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // argv points into the strings of `words`, which must not change from here on.
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
  _exit(127);
}

bool emulated() {
  const char* emulator = std::getenv("RESIDUO_TEST_EMULATOR");
  return emulator != nullptr && *emulator != '\0';
}

std::string program_under_test(const std::string& built) {
  const char* chosen = std::getenv("RESIDUO_TEST_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

namespace {

std::string read_all(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The fields of /proc/<pid>/stat after the command name (which may hold blanks), from the
// state letter on: field 3 of proc(5) is element 0.
std::vector<std::string> stat_fields(pid_t pid) {
  const std::string text = read_all("/proc/" + std::to_string(pid) + "/stat");
  // The name itself may contain ')', so the last one in the text ends it.
  const auto close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  for (std::string field; rest >> field;)
    fields.push_back(field);
  return fields;
}

long status_field_kb(const std::string& status, const std::string& name) {
  const auto at = status.find(name + ":");
  if (at == std::string::npos) return 0;
  // stol skips the blanks after the colon and stops at the unit: "VmRSS:  1234 kB" gives 1234.
  return std::stol(status.substr(at + name.size() + 1));
}

}  // namespace

char process_state(pid_t pid) {
  const std::vector<std::string> fields = stat_fields(pid);
  return fields.empty() ? '?' : fields[0][0];
}

long cpu_ticks(pid_t pid) {
  const std::vector<std::string> fields = stat_fields(pid);
  // utime and stime are fields 14 and 15.
  return fields.size() < 13 ? -1 : std::stol(fields[11]) + std::stol(fields[12]);
}

Memory memory_of(pid_t pid) {
  const std::string status = read_all("/proc/" + std::to_string(pid) + "/status");
  return {status_field_kb(status, "VmRSS"), status_field_kb(status, "VmHWM")};
}

long ticks_over(pid_t pid, std::chrono::milliseconds interval) {
  const long before = cpu_ticks(pid);
  std::this_thread::sleep_for(interval);
  return cpu_ticks(pid) - before;
}

std::optional<pid_t> first_child_of(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  pid_t child = -1;
  // An empty or unopened list fails this read alike.
  if (!(children >> child)) return std::nullopt;
  return child;
}

}  // namespace test_support
