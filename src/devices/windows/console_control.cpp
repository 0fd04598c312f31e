// The control handler, which the system runs on a thread of its own. During the dialogue it only
// notes the event and wakes the device; for the console going away it then holds its thread,
// since the system ends the process as soon as the handler returns: the program gives the
// console back and exits in the meantime. Otherwise it gives the code page back and ends the
// process there and then; nothing else of the console has been changed at those times.
#include "devices/windows/console_control.hpp"

#include <atomic>
#include <cstdio>

#include "console/program_end.hpp"

namespace devices::console_control {
namespace {

std::atomic<bool> in_dialogue{false};
std::atomic<bool> break_noted{false};
std::atomic<bool> closing_noted{false};
HANDLE wake = nullptr;

// The console's output code page at the start; 0 while nothing is to be given back.
std::atomic<UINT> saved_code_page{0};

void give_back_code_page() {
  const UINT code_page = saved_code_page.exchange(0);
  if (code_page != 0) SetConsoleOutputCP(code_page);
}

[[noreturn]] void end_now(int status) {
  give_back_code_page();
  // As a signal ends a program elsewhere: nothing more of the program runs.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;)
    Sleep(INFINITE);  // the process ends around this thread
}

BOOL WINAPI on_control(DWORD event) {
  const bool going_away =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (!going_away && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (!in_dialogue) end_now(going_away ? console::kExitInputEnded : console::kExitBreak);
  if (!going_away) {
    break_noted = true;
    SetEvent(wake);
    return TRUE;
  }
  closing_noted = true;
  SetEvent(wake);
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

ProgramConsole::ProgramConsole() {
  wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const UINT code_page = GetConsoleOutputCP();  // 0 without a console
  if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
    saved_code_page = code_page;
  }
  SetConsoleCtrlHandler(on_control, TRUE);
}

ProgramConsole::~ProgramConsole() {
  (void)std::fflush(stdout);  // what is buffered still goes out as UTF-8
  (void)std::fflush(stderr);
  give_back_code_page();
}

void begin_dialogue() {
  in_dialogue = true;
}

void end_dialogue() {
  in_dialogue = false;
}

HANDLE wake_event() {
  return wake;
}

bool take_break() {
  return break_noted.exchange(false);
}

bool closing() {
  return closing_noted;
}

}  // namespace devices::console_control
