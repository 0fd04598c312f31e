// residuo: x^q mod p for numbers of up to 255 digits, in an 80 × 25 text dialogue.
//
// The program talks to a real terminal when both standard input and standard output are one.
// When only standard input is, the dialogue runs on the controlling terminal (/dev/tty) and
// standard output gets the transcript, the screen's history as plain text. Otherwise it reads
// keys from standard input and writes the transcript to standard output, for pipes and scripts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "command_line.hpp"
#include "console/console.hpp"
#include "console/program_end.hpp"
#include "devices/stream_device.hpp"
#include "devices/terminal/terminal_device.hpp"
#include "devices/terminal/terminal_type.hpp"
#include "devices/transcribing_device.hpp"
#include "devices/transcript_writer.hpp"
#include "dialogue/dialogue.hpp"

namespace {

// Whether `fd` is open for reading (or for writing).
bool open_for(int fd, bool writing) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int mode = flags & O_ACCMODE;
  return mode == O_RDWR || mode == (writing ? O_WRONLY : O_RDONLY);
}

// Standard input and output must be usable before anything is read, or keys would be typed
// for nothing. A closed standard error is taken by /dev/null, so that no descriptor the
// program opens later lands on it and receives its messages.
bool standard_streams_usable() {
  if (fcntl(STDERR_FILENO, F_GETFD) < 0) (void)open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (!open_for(STDIN_FILENO, false)) {
    console::messages::tell(console::messages::kStandardInputNotReadable);
    return false;
  }
  // Open for reading, yet no read can succeed (residuo < /tmp, a directory): a read of nothing
  // says so without taking a byte. Not on a terminal, where even that would stop a background
  // job (SIGTTIN) as only a real read should.
  char probe = 0;
  if (isatty(STDIN_FILENO) == 0 && read(STDIN_FILENO, &probe, 0) < 0 && errno != EINTR &&
      errno != EAGAIN) {
    console::messages::tell(console::messages::kStandardInputReadFailed, errno);
    return false;
  }
  if (!open_for(STDOUT_FILENO, true)) {
    console::messages::tell(console::messages::kStandardOutputNotWritable);
    return false;
  }
  return true;
}

// The dialogue on the terminal behind `input_fd` and `output_fd`; with `transcript`, standard
// output gets the transcript as well. A terminal that cannot show the screen is refused before
// anything is drawn or read.
int run_on_terminal(int input_fd, int output_fd, bool transcript) {
  const devices::TerminalChoice choice = devices::choose_terminal(output_fd);
  if (!choice.refusal.empty()) {
    console::messages::tell(choice.refusal);
    return devices::kExitTerminalRefused;
  }
  devices::TerminalDevice terminal(input_fd, output_fd, choice.entry);
  if (!transcript) return console::run_program(terminal, dialogue::run_dialogue);
  devices::TranscriptWriter writer(STDOUT_FILENO, devices::Holding::UntilReleased);
  devices::TranscribingDevice device(terminal, writer);
  terminal.on_stop([&device] { device.given_back(); });
  return console::run_program(device, dialogue::run_dialogue);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const auto status = command_line::handle(std::span(argv + 1, argv + argc))) return *status;
  if (const auto status = command_line::apply_kernel_choice()) return *status;
  if (!standard_streams_usable()) return console::kExitOutputFailed;
  if (isatty(STDIN_FILENO) != 0) {
    if (isatty(STDOUT_FILENO) != 0) return run_on_terminal(STDIN_FILENO, STDOUT_FILENO, false);
    // Standard output redirected (residuo > file, residuo | tee log): the user still works on
    // the terminal. Without a controlling terminal the keys come from standard input as from
    // a pipe.
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal >= 0) {
      const int status = run_on_terminal(terminal, terminal, true);
      close(terminal);
      return status;
    }
  }
  devices::StreamDevice device(STDIN_FILENO, STDOUT_FILENO);
  return console::run_program(device, dialogue::run_dialogue);
}
