// residuo's pipe program built for WebAssembly and run under node: the keys from the bytes of
// standard input, the transcript on standard output, exactly as the native program in a pipe.
// It is how the browser build's arithmetic, console and dialogue are tested against the native
// program's.
#include <unistd.h>

#include <span>

#include "command_line.hpp"
#include "console/console.hpp"
#include "devices/stream_device.hpp"
#include "dialogue/dialogue.hpp"

int main(int argc, char* argv[]) {
  try {
    command_line::handle(std::span(argv + 1, argv + argc));
  } catch (const console::ProgramEnd& end) {
    return console::end_process(end);
  }
  devices::StreamDevice device(STDIN_FILENO, STDOUT_FILENO);
  return console::end_process(console::run_program(device, dialogue::run_dialogue));
}
