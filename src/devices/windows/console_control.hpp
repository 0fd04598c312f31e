// The console on every way out of the program. For the whole run the console reads the bytes
// written to it as UTF-8, as on other systems (a transcript, the messages on standard error),
// and a control handler takes the console's control events: Ctrl+C and Ctrl+Break, and the
// window closing, a log-off or a shutdown. While the dialogue runs on the console they are
// noted for the console device, which makes the break stop of the first two and ends the
// program for the others, giving everything back on its way out. At any other time (a pipe
// session, the output written at the end) they end the program at once, as an interrupt or a
// hang-up ends a filter elsewhere: the code page given back first, status 130 for Ctrl+C and
// Ctrl+Break, 1 for the console going away.
#pragma once

#include <windows.h>

namespace devices::console_control {

// The console taken for the run: the output code page made UTF-8 (where there is a console)
// and the handler installed; the code page given back when it goes, with what the C runtime
// still holds for standard output and standard error written out before.
class ProgramConsole {
 public:
  ProgramConsole();
  ~ProgramConsole();
  ProgramConsole(const ProgramConsole&) = delete;
  ProgramConsole& operator=(const ProgramConsole&) = delete;
};

// The dialogue on the console: from begin_dialogue to end_dialogue the events are noted for the
// device instead of ending the program.
void begin_dialogue();
void end_dialogue();

// Signalled when an event is noted.
HANDLE wake_event();
// Whether Ctrl+C or Ctrl+Break came since the last call.
bool take_break();
// Whether the console is going away: the program must end now.
bool closing();

}  // namespace devices::console_control
