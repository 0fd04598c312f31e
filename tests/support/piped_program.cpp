// The piped-program harness: fork and exec with the pipes in place, and a poll loop that writes
// queued input and reads the output and errors.
#include "support/piped_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace test_support {
namespace {

void set_non_blocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Puts the program's standard output in place, in the child.
void place_output(PipedOutput output, int pipe_write_end) {
  switch (output) {
    case PipedOutput::Pipe:
    case PipedOutput::ReaderGone:
      dup2(pipe_write_end, STDOUT_FILENO);
      break;
    case PipedOutput::Full:
      dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
      break;
    case PipedOutput::Closed:
      close(STDOUT_FILENO);
      break;
    case PipedOutput::ReadOnly:
      dup2(open("/dev/null", O_RDONLY), STDOUT_FILENO);
      break;
  }
}

// Reads what `fd` has now into `sink`; closes it (and sets it to -1) at its end.
void read_available(int& fd, std::string& sink) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) {
      close(fd);
      fd = -1;
    }
    return;  // EAGAIN: all there is for now
  }
}

}  // namespace

PipedProgram::PipedProgram(const std::string& program, const PipedOptions& options) {
  (void)std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  int in[2];
  int out[2];
  int err[2] = {-1, -1};
  if (pipe(in) != 0 || pipe(out) != 0 || (options.capture_errors && pipe(err) != 0))
    throw std::runtime_error("pipe failed");
  // No reader from the very start: the child must not get its first write in before the parent
  // closes its copy of the read end.
  if (options.output == PipedOutput::ReaderGone) {
    close(out[0]);
    out[0] = -1;
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    place_output(options.output, out[1]);
    if (options.capture_errors) dup2(err[1], STDERR_FILENO);
    for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    if (options.input_closed) close(STDIN_FILENO);
    if (options.input_path != nullptr) {
      const int file = open(options.input_path, O_RDONLY);
      if (file >= 0) dup2(file, STDIN_FILENO);
    }
    exec_program(program, options.arguments);
  }
  child_.adopt(pid);
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  set_non_blocking(input_);
  if (options.output == PipedOutput::Pipe) {
    output_fd_ = out[0];
    set_non_blocking(output_fd_);
  } else if (out[0] >= 0) {
    close(out[0]);
  }
  if (options.capture_errors) {
    close(err[1]);
    errors_fd_ = err[0];
    set_non_blocking(errors_fd_);
  }
}

PipedProgram::~PipedProgram() {
  child_.stop();
  for (const int fd : {input_, output_fd_, errors_fd_})
    if (fd >= 0) close(fd);
}

void PipedProgram::send(const std::string& bytes) {
  pending_ += bytes;
}

void PipedProgram::close_input() {
  close_pending_ = true;
}

void PipedProgram::pump(std::chrono::milliseconds timeout) {
  if (input_ >= 0 && pending_.empty() && close_pending_) {
    close(input_);
    input_ = -1;
  }
  const bool writing = input_ >= 0 && !pending_.empty();
  pollfd fds[3] = {
      {output_fd_, POLLIN, 0}, {errors_fd_, POLLIN, 0}, {writing ? input_ : -1, POLLOUT, 0}};
  // With nothing to watch, poll only waits out the timeout.
  if (poll(fds, 3, static_cast<int>(timeout.count())) <= 0) return;
  if (writing && fds[2].revents != 0) {
    const ssize_t n = write(input_, pending_.data(), pending_.size());
    if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
    if (n < 0 && errno == EPIPE) pending_.clear();  // the program has gone
  }
  if (output_fd_ >= 0 && fds[0].revents != 0) read_available(output_fd_, output_);
  if (errors_fd_ >= 0 && fds[1].revents != 0) read_available(errors_fd_, errors_);
}

bool PipedProgram::wait_until(const std::function<bool(const std::string&)>& condition,
                              std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition(output_)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (child_.ended() || output_fd_ < 0) {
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
    const bool idle = pending_.empty() && process_state(child_.pid()) == 'S';
    sleeping = idle ? sleeping + 1 : 0;
    if (sleeping >= 2) return true;
  }
  return false;
}

std::optional<int> PipedProgram::wait_exit(std::chrono::milliseconds deadline) {
  const std::optional<int> status = child_.wait_exit(deadline, [this] { pump(5ms); });
  if (!status) return std::nullopt;
  while (reading())
    pump(100ms);  // the rest of the output, up to the end of the pipes
  return status;
}

}  // namespace test_support
