// The control handler: it only notes the event and wakes the device. For the end of the
// session it then holds its thread, since the system ends the process as soon as the handler
// returns: the program gives the console back and exits in the meantime.
#include "devices/windows/console_control.hpp"

#include <atomic>

namespace devices::console_control {
namespace {

std::atomic<bool> break_noted{false};
std::atomic<bool> closing_noted{false};
HANDLE wake = nullptr;

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      break_noted = true;
      SetEvent(wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      closing_noted = true;
      SetEvent(wake);
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void install() {
  if (wake == nullptr) wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_control, TRUE);
}

void remove() {
  SetConsoleCtrlHandler(on_control, FALSE);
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
