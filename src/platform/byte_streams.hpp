// Reading and writing the program's byte streams (pipes, files, terminals) by descriptor,
// with the system's errors as errno values.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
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

// Writes what the stream takes without waiting long: waits at most `limit` for it to take
// bytes, then writes at most what it takes at once (a pipe's buffer, which a write to a pipe
// that is ready never waits for). The count, 0 when it took nothing in that time (or a signal
// came first), or -1 with errno set. Where streams cannot be watched (Windows), the same as
// write_bytes.
std::ptrdiff_t write_bytes_within(int fd, const char* data, std::size_t size,
                                  std::chrono::milliseconds limit);

// Writes all `size` bytes (write_bytes again after a part, and after EINTR): 0 once they are
// written, or the errno value of the failure that stopped it (ENOSPC for a write that took
// nothing).
inline int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const std::ptrdiff_t count = write_bytes(fd, data, size);
    if (count > 0) {
      data += count;
      size -= static_cast<std::size_t>(count);
    } else if (count == 0) {
      return ENOSPC;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// A file for the program's own scratch data, in TMPDIR (or the system's temporary folder),
// that no other program can open and that goes when it is closed: its descriptor, or -1 where
// none can be made. Written with write_bytes, read back with read_at.
int scratch_file();
// Reads at most `size` bytes from byte `offset` on: the count, 0 past the end, or -1.
std::ptrdiff_t read_at(int fd, char* data, std::size_t size, std::int64_t offset);
// Empties the file for writing from its start again; false where that failed.
bool empty_scratch_file(int fd);
void close_scratch_file(int fd);

// Whether what is written to `fd` may reach a terminal: a terminal itself, a pipe, a FIFO or a
// socket, whose reader may write it to one; not a regular file, nor a device that is no
// terminal (/dev/null). A transcript held back while the dialogue has a terminal is held only
// where this is so.
bool may_reach_a_terminal(int fd);

// Where `fd` is a pipe: returns once its reader has taken everything written to it, or `limit`
// has passed, and says true; false at once for anything else.
bool wait_until_read(int fd, std::chrono::milliseconds limit);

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
