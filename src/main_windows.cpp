// residuo on Windows: x^q mod p for numbers of up to 255 digits, in an 80 × 25 text dialogue.
//
// As on other systems, given x, q and p on the command line it prints their residue alone;
// otherwise it runs the dialogue on the console when standard input is one, with the transcript
// on standard output when that is redirected, or it reads keys from standard input and writes
// the transcript to standard output, for pipes and scripts.
// Every stream is binary: in text mode the C runtime would end the input at the byte 1A and
// write every line feed as CR LF.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "command_line.hpp"
#include "console/console.hpp"
#include "console/program_end.hpp"
#include "devices/stream_device.hpp"
#include "devices/transcribing_device.hpp"
#include "devices/transcript_writer.hpp"
#include "devices/windows/console_control.hpp"
#include "devices/windows/console_device.hpp"
#include "dialogue/dialogue.hpp"
#include "platform/byte_streams.hpp"

namespace {

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A handle that takes writes: writing nothing to it fails at once when it is closed or open
// for reading only, and succeeds on a pipe, file or console, even a pipe whose reader is gone.
bool writable(HANDLE handle) {
  DWORD written = 0;
  if (WriteFile(handle, "", 0, &written, nullptr) != 0) return true;
  const DWORD error = GetLastError();
  return error != ERROR_INVALID_HANDLE && error != ERROR_ACCESS_DENIED;
}

// Standard input and output must be there before anything is read, or keys would be typed for
// nothing. Throws ProgramEnd with kExitOutputFailed when either is not.
void check_standard_streams() {
  const auto refuse = [](std::string_view message) {
    console::messages::tell(message);
    throw console::ProgramEnd{console::kExitOutputFailed};
  };
  if (handle_of(0) == INVALID_HANDLE_VALUE) refuse(console::messages::kStandardInputNotReadable);
  const HANDLE output = handle_of(1);
  if (output == INVALID_HANDLE_VALUE || !writable(output))
    refuse(console::messages::kStandardOutputNotWritable);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The dialogue on the console behind `input` and `output`; with `transcript`, standard output
// gets the transcript as well. The devices here and in run are made once, on the heap: with
// their screens and the transcript's buffer they are too large for a small stack.
console::ProgramEnd run_on_console(HANDLE input, HANDLE output, bool transcript) {
  const auto console = std::make_unique<devices::ConsoleDevice>(input, output);
  if (!transcript) return console::run_program(*console, dialogue::run_dialogue);
  // Held back only where a reader may write it to the same console; a file gets it as it goes.
  const devices::Holding holding =
      platform::may_reach_a_terminal(1) ? devices::Holding::UntilReleased : devices::Holding::None;
  const auto writer = std::make_unique<devices::TranscriptWriter>(1, holding);
  const auto device = std::make_unique<devices::TranscribingDevice>(*console, *writer);
  return console::run_program(*device, dialogue::run_dialogue);
}

// Everything the program does, to the ProgramEnd it ends with; every device it made is gone by
// the time this returns.
console::ProgramEnd run(int argc, char* argv[]) {
  try {
    command_line::handle(std::span(argv + 1, argv + argc));
    command_line::apply_kernel_choice();
    check_standard_streams();
    if (is_console(handle_of(0))) {
      // The console by handles of its own: CONOUT$ is the buffer the console shows now, made
      // active again at the end (a console's standard handle may stand for whichever buffer
      // is active). With standard output redirected (residuo > file, residuo | more) the user
      // still works on the console, and standard output gets the transcript.
      const bool transcript = !is_console(handle_of(1));
      const HANDLE input = open_console(L"CONIN$");
      const HANDLE output = open_console(L"CONOUT$");
      if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE) {
        const console::ProgramEnd end = run_on_console(input, output, transcript);
        CloseHandle(input);
        CloseHandle(output);
        return end;
      }
      if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
      if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
      if (!transcript) return run_on_console(handle_of(0), handle_of(1), false);
    }
    const auto device = std::make_unique<devices::StreamDevice>(0, 1);
    return console::run_program(*device, dialogue::run_dialogue);
  } catch (const console::ProgramEnd& end) {
    return end;
  } catch (const std::bad_alloc&) {
    return console::out_of_memory();  // making the devices; what they took is given back
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  for (FILE* stream : {stdin, stdout, stderr})
    (void)_setmode(_fileno(stream), _O_BINARY);
  // The C runtime writes an unbuffered stream a byte at a time, which the console cannot read
  // as UTF-8: standard error is buffered instead, and each message is flushed whole as it is
  // told.
  (void)std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
  // The console given back on every way out: the end, Ctrl+C, Ctrl+Break, the window closing.
  const devices::console_control::ProgramConsole console;
  // The one place the program ends, with its status: no signal ends it here.
  return console::end_process(run(argc, argv));
}
