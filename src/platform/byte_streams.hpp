// Reading and writing the program's byte streams (pipes, files, terminals) by descriptor,
// with the system's errors as errno values.
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

// Whether a read from `fd` would return at once: bytes are there, the input has ended, or it
// is in error (the read says which).
bool input_ready(int fd);
// Waits until input_ready(fd); for a descriptor whose reads may fail with EAGAIN.
void wait_for_input(int fd);
// Reads at most `size` bytes: the count, 0 at the end of the input, or -1 with errno set.
std::ptrdiff_t read_bytes(int fd, unsigned char* data, std::size_t size);

// Writes at most `size` bytes, waiting while the stream cannot take them: the count, or -1
// with errno set; a reader that went away is EPIPE.
std::ptrdiff_t write_bytes(int fd, const char* data, std::size_t size);

// While one exists, a write to a pipe whose reader went away fails with EPIPE instead of
// ending the program (SIGPIPE is ignored where there is one).
class BrokenPipeFails {
 public:
  BrokenPipeFails();
  ~BrokenPipeFails();
  BrokenPipeFails(const BrokenPipeFails&) = delete;
  BrokenPipeFails& operator=(const BrokenPipeFails&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace platform
