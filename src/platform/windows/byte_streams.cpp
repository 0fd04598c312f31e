// Byte streams on the C runtime's descriptors, read and written through their Windows handles:
// the runtime's own _write reports a pipe whose reader went away as EINVAL and loses the
// system's error, which is what tells a vanished reader from a real failure.
#include "platform/byte_streams.hpp"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <limits>

namespace platform {
namespace {

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The errno value for a failed ReadFile or WriteFile.
int error_number(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:             // the reader closed its end (Windows)
    case ERROR_PIPE_NOT_CONNECTED:  // the same, under wine
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED:
      return EBADF;
    default:
      return EIO;
  }
}

std::ptrdiff_t not_open() {
  errno = EBADF;
  return -1;
}

DWORD block_size(std::size_t size) {
  constexpr std::size_t kLargest = std::numeric_limits<DWORD>::max() / 2;
  return static_cast<DWORD>(size < kLargest ? size : kLargest);
}

}  // namespace

bool input_ready(int fd) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return true;         // the read fails at once
  if (GetFileType(handle) != FILE_TYPE_PIPE) return true;  // files and devices never wait long
  DWORD available = 0;
  // A pipe whose writer is gone fails here: the read then finds the end.
  if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0) return true;
  return available > 0;
}

// Reads on Windows handles block until there is something; they never fail with EAGAIN.
void wait_for_input(int /*fd*/) {}

std::ptrdiff_t read_bytes(int fd, unsigned char* data, std::size_t size) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return not_open();
  DWORD count = 0;
  if (ReadFile(handle, data, block_size(size), &count, nullptr) != 0) return count;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer is gone
  errno = error_number(error);
  return -1;
}

std::ptrdiff_t write_bytes(int fd, const char* data, std::size_t size) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return not_open();
  DWORD count = 0;
  if (WriteFile(handle, data, block_size(size), &count, nullptr) != 0) return count;
  errno = error_number(GetLastError());
  return -1;
}

// Windows' pipes cannot be waited on for room: the write waits as long as it takes.
std::ptrdiff_t write_bytes_within(int fd, const char* data, std::size_t size,
                                  std::chrono::milliseconds /*limit*/) {
  return write_bytes(fd, data, size);
}

// A file on a disk reaches no console; a pipe may, and a console is one.
bool may_reach_a_terminal(int fd) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return true;
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return false;
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      return GetConsoleMode(handle, &mode) != 0;  // the console, not NUL or a serial line
    }
    default:
      return true;
  }
}

// Windows has no SIGPIPE: a write to a vanished reader always fails.
struct BrokenPipeFails::Saved {};

BrokenPipeFails::BrokenPipeFails() = default;
BrokenPipeFails::~BrokenPipeFails() = default;

// No scratch file here: a held transcript stays in memory, whole.
int scratch_file() {
  return -1;
}

std::ptrdiff_t read_at(int, char*, std::size_t, std::int64_t) {
  errno = EBADF;
  return -1;
}

bool empty_scratch_file(int) {
  return false;
}

void close_scratch_file(int) {}

bool wait_until_read(int, std::chrono::milliseconds) {
  return false;
}

}  // namespace platform
