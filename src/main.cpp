// residuo: x^q mod p for numbers of up to 255 digits, in an 80 × 25 text dialogue.
//
// Given x, q and p on the command line it prints their residue alone (command_line). Otherwise
// it talks to a real terminal when both standard input and standard output are one. When only
// standard input is, the dialogue runs on the controlling terminal (/dev/tty) and standard
// output gets the transcript, the screen's history as plain text. Otherwise it reads keys from
// standard input and writes the transcript to standard output, for pipes and scripts. Every
// way to end arrives in main as a ProgramEnd, which ends the process in one place.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "command_line.hpp"
#include "console/console.hpp"
#include "console/program_end.hpp"
#include "devices/stream_device.hpp"
#include "devices/terminal/terminal_device.hpp"
#include "devices/terminal/terminal_type.hpp"
#include "devices/transcribing_device.hpp"
#include "devices/transcript_writer.hpp"
#include "dialogue/dialogue.hpp"
#include "platform/byte_streams.hpp"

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
// program opens later lands on it and receives its messages. Throws ProgramEnd with
// kExitOutputFailed when either stream is unusable.
void check_standard_streams() {
  if (fcntl(STDERR_FILENO, F_GETFD) < 0) (void)open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto refuse = [](std::string_view message, int error = 0) {
    console::messages::tell(message, error);
    throw console::ProgramEnd{console::kExitOutputFailed};
  };
  if (!open_for(STDIN_FILENO, false)) refuse(console::messages::kStandardInputNotReadable);
  // Open for reading, yet no read can succeed (residuo < /tmp, a directory): a read of nothing
  // says so without taking a byte. Not on a terminal, where even that would stop a background
  // job (SIGTTIN) as only a real read should.
  char probe = 0;
  if (isatty(STDIN_FILENO) == 0 && read(STDIN_FILENO, &probe, 0) < 0 && errno != EINTR &&
      errno != EAGAIN) {
    refuse(console::messages::kStandardInputReadFailed, errno);
  }
  if (!open_for(STDOUT_FILENO, true)) refuse(console::messages::kStandardOutputNotWritable);
}

// The dialogue on the terminal behind `input_fd` and `output_fd`; with `transcript`, standard
// output gets the transcript as well. A terminal that cannot show the screen is refused before
// anything is drawn or read. The devices here and in run are made once, on the heap: with the
// terminal's screens and the transcript's buffer they are too large for a small stack.
console::ProgramEnd run_on_terminal(int input_fd, int output_fd, bool transcript) {
  const devices::TerminalChoice choice = devices::choose_terminal(output_fd);
  if (!choice.refusal.empty()) {
    console::messages::tell(choice.refusal);
    return {devices::kExitTerminalRefused};
  }
  const auto terminal =
      std::make_unique<devices::TerminalDevice>(input_fd, output_fd, choice.entry);
  if (!transcript) return console::run_program(*terminal, dialogue::run_dialogue);
  // Held back only where a reader may write it to the same terminal; a file gets it as it goes.
  const devices::Holding holding = platform::may_reach_a_terminal(STDOUT_FILENO)
                                       ? devices::Holding::UntilReleased
                                       : devices::Holding::None;
  const auto writer = std::make_unique<devices::TranscriptWriter>(STDOUT_FILENO, holding);
  // A reader that never reads does not keep the program from ending for a signal: not while
  // the terminal is given back for a stop, nor once the end has begun and held signals off.
  writer->stop_when(devices::TerminalDevice::signalled_end);
  const auto device = std::make_unique<devices::TranscribingDevice>(*terminal, *writer);
  terminal->on_stop([&device] { device->given_back(); });
  return console::run_program(*device, dialogue::run_dialogue);
}

// Everything the program does, to the ProgramEnd it ends with; every device it made is gone,
// and with it whatever was taken over, by the time this returns.
console::ProgramEnd run(std::span<char* const> arguments) {
  try {
    command_line::handle(arguments);
    command_line::apply_kernel_choice();
    check_standard_streams();
    if (isatty(STDIN_FILENO) != 0) {
      if (isatty(STDOUT_FILENO) != 0) return run_on_terminal(STDIN_FILENO, STDOUT_FILENO, false);
      // Standard output redirected (residuo > file, residuo | tee log): the user still works
      // on the terminal. Without a controlling terminal the keys come from standard input as
      // from a pipe.
      const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (terminal >= 0) {
        const console::ProgramEnd end = run_on_terminal(terminal, terminal, true);
        close(terminal);
        return end;
      }
    }
    const auto device = std::make_unique<devices::StreamDevice>(STDIN_FILENO, STDOUT_FILENO);
    return console::run_program(*device, dialogue::run_dialogue);
  } catch (const console::ProgramEnd& end) {
    return end;
  } catch (const std::bad_alloc&) {
    return console::out_of_memory();  // making the devices; what they took is given back
  }
}

}  // namespace

// The one place the process ends: by the signal that ended the program, where one did (the
// terminal was given back as its device went), or with the program's status.
int main(int argc, char* argv[]) {
  return console::end_process(run(std::span(argv + 1, argv + argc)));
}
