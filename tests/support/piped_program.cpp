// The piped-program harness: fork/exec with two pipes, a poll loop that writes queued input and
// reads output, and readings of /proc/<pid>/stat and /proc/<pid>/status.
#include "support/piped_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/child_status.hpp"

namespace test_support {

PipedProgram::PipedProgram(const std::string& program, const std::string& environment) {
  (void)std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (const int fd : {in[0], in[1], out[0], out[1]})
      close(fd);
    for (const int number : {SIGPIPE, SIGTERM, SIGHUP, SIGINT})
      (void)std::signal(number, SIG_DFL);  // the program starts as a shell would start it
    if (!environment.empty()) putenv(const_cast<char*>(environment.c_str()));
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_fd_ = out[0];
  fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
}

PipedProgram::~PipedProgram() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) close(input_);
  if (output_fd_ >= 0) close(output_fd_);
}

void PipedProgram::send(const std::string& bytes) {
  pending_ += bytes;
}

void PipedProgram::close_input() {
  close_pending_ = true;
}

void PipedProgram::signal(int number) const {
  if (!exited_) kill(pid_, number);
}

void PipedProgram::pump(std::chrono::milliseconds timeout) {
  if (input_ >= 0 && pending_.empty() && close_pending_) {
    close(input_);
    input_ = -1;
  }
  std::vector<pollfd> fds;
  if (output_fd_ >= 0) fds.push_back({output_fd_, POLLIN, 0});
  if (input_ >= 0 && !pending_.empty()) fds.push_back({input_, POLLOUT, 0});
  if (fds.empty()) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  if (poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return;
  if (input_ >= 0 && !pending_.empty()) {
    const ssize_t n = write(input_, pending_.data(), pending_.size());
    if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
    if (n < 0 && errno == EPIPE) pending_.clear();  // the program has gone
  }
  if (output_fd_ >= 0) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(output_fd_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) {
        close(output_fd_);
        output_fd_ = -1;
      }
      break;  // EAGAIN: all there is for now
    }
  }
}

bool PipedProgram::wait_until(const std::function<bool(const std::string&)>& condition,
                              std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition(output_)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (exited_ || output_fd_ < 0) {
      if (output_fd_ >= 0) pump(0ms);
      return condition(output_);
    }
    pump(10ms);
  }
}

bool PipedProgram::wait_idle(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int sleeping = 0;
  while (std::chrono::steady_clock::now() < end) {
    pump(20ms);
    // Sleeping twice in a row with nothing left to write: blocked in its read.
    const bool idle = pending_.empty() && process_state(pid_) == 'S';
    sleeping = idle ? sleeping + 1 : 0;
    if (sleeping >= 2) return true;
  }
  return false;
}

std::optional<int> PipedProgram::wait_exit(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!exited_) {
    if (const std::optional<int> status = ended_status(pid_)) {
      exited_ = true;
      status_ = *status;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    pump(5ms);
  }
  while (output_fd_ >= 0)
    pump(100ms);  // the rest of the output, up to the end of the pipe
  return status_;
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

}  // namespace test_support
