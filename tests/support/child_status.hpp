// The status of a child process of the tests, as a shell reports it.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <optional>

namespace test_support {

// The exit status of `pid` once it has ended (128 + the signal's number when a signal ended
// it), or nothing while it still runs. Reaps the child.
inline std::optional<int> ended_status(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace test_support
