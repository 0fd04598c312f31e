// residuo: x^q mod p for numbers of up to 255 digits, in an 80 × 25 text dialogue.
//
// The program talks to a real terminal when both standard input and standard output are one;
// otherwise it reads keys from standard input and writes the screen's history to standard
// output, for pipes and scripts.
#include <unistd.h>

#include "console/console.hpp"
#include "console/stream_device.hpp"
#include "console/terminal_device.hpp"
#include "dialogue/dialogue.hpp"

namespace {

int run(console::Device& device) {
  console::attach(device);
  int status = console::kExitDeclined;
  try {
    dialogue::run_dialogue();
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  console::end_program();
  return status;
}

}  // namespace

int main() {
  if (isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0) {
    console::TerminalDevice device;
    return run(device);
  }
  console::StreamDevice device(STDIN_FILENO, STDOUT_FILENO);
  return run(device);
}
