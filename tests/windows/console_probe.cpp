// A Windows program for the tests under wine: it runs residuo.exe in its own console and
// reports what residuo left of the console after it ended, by whatever way out. Before it
// starts residuo it sets the console's output code page to 850, so that a code page left at
// UTF-8 shows; afterwards it compares the code page, the modes of the console's input and of
// its own screen buffer, its cursor, and which buffer is active, with what they were.
//
// Usage: console_probe REPORT WAY RESIDUO [ARGUMENT...]
//   WAY pipe        residuo reads a pipe that stays open, its transcript passed on to the
//                   console and its standard error into a file; the probe sends it a line too
//                   long for an entry and some refused entries, writes "ready" to REPORT once
//                   residuo waits for more and has told of the long line (or 10 s have passed
//                   without), and the test types Ctrl+C into the console
//   WAY console     residuo on the console; the test types its keys
//   WAY console-transcript  the same with residuo's standard output a pipe, its transcript
//                   passed on to the console
// REPORT gets one line "name value" for each thing compared, the exit status first; in the
// pipe way also "errors" and what residuo wrote to standard error, its line ends as "|".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr UINT kProbeCodePage = 850;
constexpr wchar_t kMarker[] = L"residuo-probe";
constexpr DWORD kRunDeadline = 60000;  // milliseconds, for wine on a loaded machine

BOOL WINAPI ignore_control(DWORD /*event*/) {
  return TRUE;  // Ctrl+C and Ctrl+Break are for residuo; the probe must live to report
}

struct ConsoleState {
  UINT code_page = 0;
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
};

ConsoleState state_of(HANDLE input, HANDLE output) {
  ConsoleState state;
  state.code_page = GetConsoleOutputCP();
  GetConsoleMode(input, &state.input_mode);
  GetConsoleMode(output, &state.output_mode);
  GetConsoleCursorInfo(output, &state.cursor);
  return state;
}

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// Whether the probe's own buffer is the console's active one: a marker written at its top left
// reads back through CONOUT$, which opens the active buffer.
bool own_buffer_active(HANDLE own) {
  DWORD written = 0;
  WriteConsoleOutputCharacterW(own, kMarker, static_cast<DWORD>(std::size(kMarker) - 1),
                               COORD{0, 0}, &written);
  const HANDLE active = open_console(L"CONOUT$");
  if (active == INVALID_HANDLE_VALUE) return false;
  wchar_t read[std::size(kMarker) - 1] = {};
  DWORD count = 0;
  const bool same = ReadConsoleOutputCharacterW(active, read, static_cast<DWORD>(std::size(read)),
                                                COORD{0, 0}, &count) != 0 &&
                    count == std::size(read) && std::memcmp(read, kMarker, sizeof read) == 0;
  CloseHandle(active);
  return same;
}

// Waits until the child has written something to the pipe, passing it on to the console.
bool wait_for_first_output(HANDLE from_child, HANDLE console) {
  char buffer[4096];
  DWORD count = 0;
  if (ReadFile(from_child, buffer, sizeof buffer, &count, nullptr) == 0 || count == 0) return false;
  DWORD written = 0;
  WriteFile(console, buffer, count, &written, nullptr);
  return true;
}

// Waits until `file` holds something, for at most `deadline` milliseconds.
void wait_for_content(HANDLE file, DWORD deadline) {
  for (DWORD waited = 0; waited < deadline; waited += 50) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) != 0 && size.QuadPart > 0) return;
    Sleep(50);
  }
}

// What `file` holds, from its start, its line ends as "|".
std::string content_of(HANDLE file) {
  std::string text;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0)
    text.append(buffer, count);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = '|';
  }
  return text;
}

void pass_on(HANDLE from_child, HANDLE console) {
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(from_child, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) {
    DWORD written = 0;
    WriteFile(console, buffer, count, &written, nullptr);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: console_probe REPORT WAY RESIDUO [ARGUMENT...]\n");
    return 2;
  }
  const std::string way = argv[2];
  FILE* report = std::fopen(argv[1], "wb");
  if (report == nullptr) return 2;
  SetConsoleCtrlHandler(ignore_control, TRUE);

  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // The probe's own screen buffer by a handle of its own: under wine a console's standard
  // output handle stands for whichever buffer is active.
  const HANDLE output = open_console(L"CONOUT$");
  SetConsoleOutputCP(kProbeCodePage);
  const ConsoleState before = state_of(input, output);

  std::string command = "\"" + std::string(argv[3]) + "\"";
  for (int i = 4; i < argc; ++i)
    command += " \"" + std::string(argv[i]) + "\"";

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  HANDLE keys_read = nullptr;
  HANDLE keys_written = nullptr;
  HANDLE screen_read = nullptr;
  HANDLE screen_written = nullptr;
  HANDLE errors = INVALID_HANDLE_VALUE;
  const std::string errors_path = std::string(argv[1]) + "-errors";
  const bool keys_piped = way == "pipe";
  const bool screen_piped = way != "console";
  if (screen_piped) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (keys_piped) {
      CreatePipe(&keys_read, &keys_written, &inherited, 0);
      SetHandleInformation(keys_written, HANDLE_FLAG_INHERIT, 0);
      errors = CreateFileA(errors_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY, nullptr);
    }
    CreatePipe(&screen_read, &screen_written, &inherited, 0);
    SetHandleInformation(screen_read, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = keys_piped ? keys_read : input;
    startup.hStdOutput = screen_written;
    startup.hStdError = errors != INVALID_HANDLE_VALUE ? errors : GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION child{};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &child) == 0) {
    std::fprintf(report, "error CreateProcess %lu\n", GetLastError());
    return 2;
  }
  if (screen_piped) CloseHandle(screen_written);
  if (keys_piped) {
    CloseHandle(keys_read);
    // A transcript holds what scrolled off the screen: twenty refused entries make some, and
    // residuo writes it as it is about to wait for the next key. Before them, a line with 45
    // characters more than an entry takes, of which residuo tells on standard error.
    const std::string refused = [] {
      std::string keys(300, '7');
      keys += "\n";
      for (int i = 0; i < 20; ++i)
        keys += "1\n";
      return keys;
    }();
    DWORD sent = 0;
    WriteFile(keys_written, refused.data(), static_cast<DWORD>(refused.size()), &sent, nullptr);
    if (!wait_for_first_output(screen_read, output)) {
      std::fprintf(report, "error no output\n");
      return 2;
    }
    // Told as soon as the line is read, the message is in the file before the Ctrl+C.
    if (errors != INVALID_HANDLE_VALUE) wait_for_content(errors, 10000);
    std::fprintf(report, "ready\n");
    std::fflush(report);
  }
  if (screen_piped) pass_on(screen_read, output);
  if (WaitForSingleObject(child.hProcess, kRunDeadline) != WAIT_OBJECT_0) {
    std::fprintf(report, "error still running\n");
    TerminateProcess(child.hProcess, 9);
    return 2;
  }
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  if (keys_written != nullptr) CloseHandle(keys_written);

  const ConsoleState after = state_of(input, output);
  std::fprintf(report, "status %lu\n", status);
  std::fprintf(report, "code-page %u (before %u)\n", after.code_page, before.code_page);
  std::fprintf(report, "input-mode %s (%lx, before %lx)\n",
               after.input_mode == before.input_mode ? "same" : "changed", after.input_mode,
               before.input_mode);
  std::fprintf(report, "output-mode %s (%lx, before %lx)\n",
               after.output_mode == before.output_mode ? "same" : "changed", after.output_mode,
               before.output_mode);
  std::fprintf(
      report, "cursor %s (%lu %d, before %lu %d)\n",
      after.cursor.dwSize == before.cursor.dwSize && after.cursor.bVisible == before.cursor.bVisible
          ? "same"
          : "changed",
      after.cursor.dwSize, after.cursor.bVisible, before.cursor.dwSize, before.cursor.bVisible);
  std::fprintf(report, "active-buffer %s\n", own_buffer_active(output) ? "own" : "other");
  if (errors != INVALID_HANDLE_VALUE) {
    std::fprintf(report, "errors %s\n", content_of(errors).c_str());
    CloseHandle(errors);
    DeleteFileA(errors_path.c_str());
  }
  std::fclose(report);
  return 0;
}
