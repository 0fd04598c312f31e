// Byte streams on POSIX descriptors: poll for readiness, read and write, SIGPIPE ignored.
#include "platform/byte_streams.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {

bool input_ready(int fd) {
  pollfd ready{fd, POLLIN, 0};
  int polled = 0;
  while ((polled = poll(&ready, 1, 0)) < 0 && errno == EINTR) {
  }
  return polled != 0;
}

void wait_for_input(int fd) {
  pollfd ready{fd, POLLIN, 0};
  poll(&ready, 1, -1);
}

std::ptrdiff_t read_bytes(int fd, unsigned char* data, std::size_t size) {
  return read(fd, data, size);
}

std::ptrdiff_t write_bytes(int fd, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t count = write(fd, data, size);
    if (count >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return count;
    pollfd ready{fd, POLLOUT, 0};
    poll(&ready, 1, -1);
  }
}

struct BrokenPipeFails::Saved {
  struct sigaction action {};
};

BrokenPipeFails::BrokenPipeFails() : saved_(std::make_unique<Saved>()) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &saved_->action);
}

BrokenPipeFails::~BrokenPipeFails() {
  sigaction(SIGPIPE, &saved_->action, nullptr);
}

}  // namespace platform
