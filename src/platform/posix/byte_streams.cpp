// Byte streams on POSIX descriptors: poll for readiness, read and write, SIGPIPE ignored.
#include "platform/byte_streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform {

bool input_ready(int fd) {
  pollfd ready{fd, POLLIN, 0};
  int polled = 0;
  // A signal that cuts the poll short is no answer, so it is asked again; the timeout of 0 keeps
  // it from waiting.
  while ((polled = poll(&ready, 1, 0)) < 0 && errno == EINTR) {
  }
  // A failed poll (-1) counts as ready too, so the caller goes on to the read and gets the error
  // there.
  return polled != 0;
}

void wait_for_input(int fd) {
  pollfd ready{fd, POLLIN, 0};
  // The result is dropped: a signal can end the wait early, so a return does not prove that input
  // is there.
  poll(&ready, 1, -1);
}

std::ptrdiff_t read_bytes(int fd, unsigned char* data, std::size_t size) {
  return read(fd, data, size);
}

std::ptrdiff_t write_bytes(int fd, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t count = write(fd, data, size);
    // EINTR goes back to the caller with the other errors, and write_all tries again after it;
    // only a full stream is waited for here.
    if (count >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return count;
    pollfd ready{fd, POLLOUT, 0};
    poll(&ready, 1, -1);
  }
}

std::ptrdiff_t write_bytes_within(int fd, const char* data, std::size_t size,
                                  std::chrono::milliseconds limit) {
  pollfd ready{fd, POLLOUT, 0};
  const int polled = poll(&ready, 1, static_cast<int>(limit.count()));
  if (polled == 0 || (polled < 0 && errno == EINTR)) return 0;
  // Ready, or in error: the write says which.
  const ssize_t count = write(fd, data, size < PIPE_BUF ? size : PIPE_BUF);
  // Another writer can fill the stream between the poll and the write, so a refusal here still
  // counts as nothing taken.
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return count;
}

bool may_reach_a_terminal(int fd) {
  struct stat status {};
  // A descriptor that cannot be examined is taken as one that may reach a terminal.
  if (fstat(fd, &status) != 0) return true;
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) return false;
  if (S_ISCHR(status.st_mode)) return isatty(fd) != 0;
  return true;  // a pipe, a FIFO, a socket, or what else may pass it on
}

struct BrokenPipeFails::Saved {
  struct sigaction action {};
};

BrokenPipeFails::BrokenPipeFails() : saved_(std::make_unique<Saved>()) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // The action is process-wide and the old one is kept here, so objects that overlap must go in
  // reverse order of their making.
  sigaction(SIGPIPE, &ignore, &saved_->action);
}

BrokenPipeFails::~BrokenPipeFails() {
  sigaction(SIGPIPE, &saved_->action, nullptr);
}

// Unnamed where the file system allows it, else unlinked as soon as it is made.
int scratch_file() {
  const char* variable = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR gives /tmp.
  const std::string directory = variable != nullptr && *variable == '/' ? variable : "/tmp";
#ifdef O_TMPFILE
  // With O_TMPFILE, O_EXCL means the file can never be linked to a name later.
  const int unnamed = open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (unnamed >= 0) return unnamed;
#endif
  std::string name = directory + "/residuo-XXXXXX";
  // mkostemp writes the chosen name over the X's in place, so the unlink below removes the right
  // file.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

std::ptrdiff_t read_at(int fd, char* data, std::size_t size, std::int64_t offset) {
  // pread leaves the descriptor's offset alone, so later writes still go on where the last one
  // ended.
  return pread(fd, data, size, static_cast<off_t>(offset));
}

bool empty_scratch_file(int fd) {
  // Truncating does not move the offset: after 5000 bytes written, the next write would land at
  // 5000 behind a gap of zeros without the seek.
  return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
}

void close_scratch_file(int fd) {
  close(fd);
}

bool wait_until_read(int fd, std::chrono::milliseconds limit) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int unread = 0;
  // FIONREAD gives the bytes still in the pipe; a failed ioctl ends the wait as an empty pipe
  // does.
  while (ioctl(fd, FIONREAD, &unread) == 0 && unread > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace platform
