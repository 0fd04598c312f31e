// The console device: a screen buffer of its own drawn with WriteConsoleOutputW, key records
// read with ReadConsoleInputW, the control handler for the break stop and the window's end.
#include "devices/windows/console_device.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/program_end.hpp"
#include "devices/key_records.hpp"
#include "devices/small_window_notice.hpp"
#include "devices/windows/console_control.hpp"

namespace devices {
namespace {

using console::Key;

// The virtual-key codes the key records' mapping names are the system's.
static_assert(virtual_key::kBack == VK_BACK && virtual_key::kTab == VK_TAB &&
              virtual_key::kClear == VK_CLEAR && virtual_key::kReturn == VK_RETURN &&
              virtual_key::kShift == VK_SHIFT && virtual_key::kControl == VK_CONTROL &&
              virtual_key::kMenu == VK_MENU && virtual_key::kCapital == VK_CAPITAL &&
              virtual_key::kEscape == VK_ESCAPE && virtual_key::kPrior == VK_PRIOR &&
              virtual_key::kNext == VK_NEXT && virtual_key::kEnd == VK_END &&
              virtual_key::kHome == VK_HOME && virtual_key::kLeft == VK_LEFT &&
              virtual_key::kUp == VK_UP && virtual_key::kRight == VK_RIGHT &&
              virtual_key::kDown == VK_DOWN && virtual_key::kInsert == VK_INSERT &&
              virtual_key::kDelete == VK_DELETE && virtual_key::kLeftWindows == VK_LWIN &&
              virtual_key::kRightWindows == VK_RWIN && virtual_key::kF1 == VK_F1 &&
              virtual_key::kF12 == VK_F12 && virtual_key::kNumLock == VK_NUMLOCK &&
              virtual_key::kScroll == VK_SCROLL && virtual_key::kLeftShift == VK_LSHIFT &&
              virtual_key::kRightAlt == VK_RMENU);

constexpr SHORT kColumns = console::kScreenColumns;
constexpr SHORT kLines = console::kScreenLines;
// The console's cursor sizes, in percent of the cell: its usual underline for overwrite mode,
// the half-height block for insert mode.
constexpr DWORD kUnderlineSize = 25;
constexpr DWORD kHalfBlockSize = 50;
constexpr DWORD kInputRecheck = 50;  // milliseconds

WORD attribute_of(const console::Cell& cell) {
  return static_cast<WORD>((cell.foreground & 0xF) | ((cell.background & 0xF) << 4));
}

// What a cell can hold: one UTF-16 unit; a character beyond it shows as "?".
wchar_t unit_of(char32_t character) {
  return character <= 0xFFFF ? static_cast<wchar_t>(character) : L'?';
}

void write_text(HANDLE buffer, const std::wstring& text) {
  DWORD written = 0;
  WriteConsoleW(buffer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

ConsoleDevice::ConsoleDevice(HANDLE input, HANDLE output) : input_(input), original_(output) {
  input_mode_saved_ = GetConsoleMode(input_, &input_mode_) != 0;
  // From here on the console's control events are the dialogue's: nothing ends the program
  // before this device has given the console back.
  console_control::begin_dialogue();
  // Keys as records, Ctrl+C among them, and the buffer's size changes; the console neither
  // echoes nor edits lines.
  SetConsoleMode(input_, ENABLE_WINDOW_INPUT);
  buffer_ =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer_ == INVALID_HANDLE_VALUE) {
    // Drawn in the console's own buffer: what is changed of it is given back at the end.
    buffer_ = original_;
    original_mode_saved_ = GetConsoleMode(original_, &original_mode_) != 0;
    original_cursor_saved_ = GetConsoleCursorInfo(original_, &original_cursor_) != 0;
    original_size_saved_ = GetConsoleScreenBufferInfo(original_, &original_size_) != 0;
  }
  vt_cursor_shapes_ =
      SetConsoleMode(buffer_, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  if (!vt_cursor_shapes_) SetConsoleMode(buffer_, ENABLE_PROCESSED_OUTPUT);
  SetConsoleActiveScreenBuffer(buffer_);
  fit_buffer();
}

ConsoleDevice::~ConsoleDevice() {
  restore();
}

void ConsoleDevice::restore() {
  if (restored_) return;
  restored_ = true;
  if (vt_cursor_shapes_) write_text(buffer_, L"\x1b[0 q");  // the terminal's own cursor shape
  if (buffer_ != original_) {
    SetConsoleActiveScreenBuffer(original_);
    CloseHandle(buffer_);
  } else {
    if (original_cursor_saved_) SetConsoleCursorInfo(original_, &original_cursor_);
    if (original_mode_saved_) SetConsoleMode(original_, original_mode_);
    if (original_size_saved_) {
      // The buffer first, which the window must fit in, then the window where it was.
      SetConsoleScreenBufferSize(original_, original_size_.dwSize);
      SetConsoleWindowInfo(original_, TRUE, &original_size_.srWindow);
    }
  }
  if (input_mode_saved_) SetConsoleMode(input_, input_mode_);
  console_control::end_dialogue();
}

void ConsoleDevice::fit_buffer() {
  // A console that cannot show 25 lines gets a buffer of 24, the text area, and line 25 only
  // when the break stop writes there, as a terminal of 24 lines does.
  const COORD largest = GetLargestConsoleWindowSize(buffer_);
  const SHORT lines = largest.Y == kLines - 1 ? kLines - 1 : kLines;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // Every change of size is an event of its own: only a buffer of another size is changed, or
  // the event for the change would change it again. A window the user made smaller than the
  // buffer stays so: it shows the notice until it is large enough again, as a terminal's would.
  if (GetConsoleScreenBufferInfo(buffer_, &info) != 0 &&
      (info.dwSize.X != kColumns || info.dwSize.Y != lines)) {
    // The window must fit inside the buffer at every step: first it shrinks to at most
    // 80 × lines, then the buffer takes that size, then the window grows to all of it.
    const SMALL_RECT inside{
        0, 0,
        static_cast<SHORT>(std::min<SHORT>(info.srWindow.Right - info.srWindow.Left, kColumns - 1)),
        static_cast<SHORT>(std::min<SHORT>(info.srWindow.Bottom - info.srWindow.Top, lines - 1))};
    SetConsoleWindowInfo(buffer_, TRUE, &inside);
    SetConsoleScreenBufferSize(buffer_, COORD{kColumns, lines});
    const SMALL_RECT whole{0, 0, kColumns - 1, static_cast<SHORT>(lines - 1)};
    SetConsoleWindowInfo(buffer_, TRUE, &whole);
  }
  buffer_lines_ = lines;
  if (GetConsoleScreenBufferInfo(buffer_, &info) != 0) {
    buffer_size_ = info.dwSize;
    window_rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    window_columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    buffer_lines_ = std::min<int>(info.dwSize.Y, kLines);
  }
}

// The legacy console tells of a change of the buffer's size only; a window made smaller or
// larger over the same buffer is seen here, at the next wait for a key.
void ConsoleDevice::follow_window() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer_, &info) == 0) return;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (info.dwSize.X != buffer_size_.X || info.dwSize.Y != buffer_size_.Y) {
    fit_buffer();
  } else if (rows != window_rows_ || columns != window_columns_) {
    window_rows_ = rows;
    window_columns_ = columns;
  } else {
    return;
  }
  draw();
}

void ConsoleDevice::show(const console::Screen& screen) {
  model_ = screen;
  draw();
}

void ConsoleDevice::draw() {
  if (!window_large_enough(window_rows_, window_columns_)) {
    draw_notice();
    return;
  }
  // A buffer of 24 lines shows lines 2 to 25 while line 25 is in use, 1 to 24 otherwise.
  const int lines = buffer_lines_;
  int top = 0;
  if (lines < kLines) {
    const console::ScreenLine& last = model_.lines[kLines - 1];
    const bool last_in_use = model_.line == kLines ||
                             std::any_of(last.begin(), last.end(), [](const console::Cell& cell) {
                               return cell.character != U' ';
                             });
    top = last_in_use ? kLines - lines : 0;
  }
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(kColumns) * lines);
  for (int line = 0; line < lines; ++line) {
    for (int column = 0; column < kColumns; ++column) {
      const console::Cell& cell =
          model_.lines[static_cast<std::size_t>(line + top)][static_cast<std::size_t>(column)];
      CHAR_INFO& out = cells[static_cast<std::size_t>(line * kColumns + column)];
      out.Char.UnicodeChar = unit_of(cell.character);
      out.Attributes = attribute_of(cell);
    }
  }
  SMALL_RECT region{0, 0, kColumns - 1, static_cast<SHORT>(lines - 1)};
  WriteConsoleOutputW(buffer_, cells.data(), COORD{kColumns, static_cast<SHORT>(lines)},
                      COORD{0, 0}, &region);

  const bool block = model_.cursor_shape == console::CursorShape::Block;
  // The cursor goes where the model has it, shown or not, so that the console's window follows
  // it and the history written at the end starts below the last screen.
  const COORD at{static_cast<SHORT>(std::min(model_.column, int{kColumns}) - 1),
                 static_cast<SHORT>(std::max(model_.line - 1 - top, 0))};
  SetConsoleCursorPosition(buffer_, at);
  if (model_.cursor_visible) {
    // The console's own cursor size, and the shape where the console takes DECSCUSR.
    const int shape = block ? 2 : 4;
    if (vt_cursor_shapes_ && shape != shape_sent_) {
      write_text(buffer_, L"\x1b[" + std::to_wstring(shape) + L" q");
      shape_sent_ = shape;
    }
  }
  CONSOLE_CURSOR_INFO cursor{block ? kHalfBlockSize : kUnderlineSize, model_.cursor_visible};
  SetConsoleCursorInfo(buffer_, &cursor);
}

void ConsoleDevice::draw_notice() {
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(kColumns) * kLines);
  for (CHAR_INFO& cell : cells) {
    cell.Char.UnicodeChar = L' ';
    cell.Attributes = console::kStartColour;
  }
  // The notice at the top left of the window, wherever the user has scrolled it to.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::size_t top = 0;
  std::size_t left = 0;
  if (GetConsoleScreenBufferInfo(buffer_, &info) != 0) {
    top = static_cast<std::size_t>(std::clamp<SHORT>(info.srWindow.Top, 0, kLines - 1));
    left = static_cast<std::size_t>(std::clamp<SHORT>(info.srWindow.Left, 0, kColumns - 1));
  }
  const std::vector<std::string> notice = small_window_notice(window_rows_, window_columns_);
  for (std::size_t line = 0; line < notice.size() && top + line < std::size_t{kLines}; ++line) {
    const std::string& text = notice[line];
    for (std::size_t column = 0; column < text.size() && left + column < std::size_t{kColumns};
         ++column)
      cells[(top + line) * kColumns + left + column].Char.UnicodeChar =
          static_cast<unsigned char>(text[column]);
  }
  SMALL_RECT region{0, 0, kColumns - 1, kLines - 1};
  WriteConsoleOutputW(buffer_, cells.data(), COORD{kColumns, kLines}, COORD{0, 0}, &region);
  CONSOLE_CURSOR_INFO cursor{kUnderlineSize, FALSE};
  SetConsoleCursorInfo(buffer_, &cursor);
}

// Called after the records already queued are taken: Ctrl+C comes after the keys typed
// before it.
void ConsoleDevice::take_control_events() {
  if (console_control::closing()) throw console::ProgramEnd{console::kExitInputEnded};
  if (console_control::take_break()) keys_.push_back(console::control_key('C'));
}

void ConsoleDevice::take_records() {
  for (;;) {
    DWORD count = 0;
    if (GetNumberOfConsoleInputEvents(input_, &count) == 0) {
      throw console::ProgramEnd{console::kExitInputEnded};  // the console is gone
    }
    if (count == 0) return;
    std::array<INPUT_RECORD, 64> records{};
    DWORD read = 0;
    if (ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &read) == 0) {
      throw console::ProgramEnd{console::kExitInputEnded};
    }
    for (const INPUT_RECORD& record : std::span(records.data(), read)) {
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) {
        take_key_record(record.Event.KeyEvent);
      } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        follow_window();
      }
    }
  }
}

void ConsoleDevice::take_key_record(const KEY_EVENT_RECORD& record) {
  const DWORD state = record.dwControlKeyState;
  const std::optional<Key> key = key_records_.take(
      {record.wVirtualKeyCode, static_cast<char16_t>(record.uChar.UnicodeChar),
       (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
       (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0, (state & SHIFT_PRESSED) != 0});
  if (!key) return;
  if (*key == console::control_key('L')) {
    // Paint the whole screen again, as terminal programs do, for the window as it is now.
    follow_window();
    draw();
    return;
  }
  for (WORD repeat = std::max<WORD>(record.wRepeatCount, 1); repeat > 0; --repeat)
    keys_.push_back(*key);
}

console::Key ConsoleDevice::read_key() {
  for (;;) {
    take_records();
    take_control_events();
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    follow_window();
    // The wait looks at the input and the window again now and then: wine does not always
    // signal the input handle for records that are already there.
    const std::array<HANDLE, 2> waits{input_, console_control::wake_event()};
    if (WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE,
                               kInputRecheck) == WAIT_FAILED) {
      throw console::ProgramEnd{console::kExitInputEnded};
    }
  }
}

void ConsoleDevice::discard_keys() {
  take_records();
  keys_.clear();
  (void)console_control::take_break();
  key_records_.reset();
}

void ConsoleDevice::beep() {
  write_text(buffer_, L"\a");
}

void ConsoleDevice::pause(std::chrono::milliseconds duration) {
  Sleep(static_cast<DWORD>(duration.count()));
}

void ConsoleDevice::line_scrolled_off(const console::ScreenLine& line) {
  history_.add_line(line);
}

void ConsoleDevice::screen_clearing(const console::Screen& screen) {
  history_.add_screen(screen);
}

void ConsoleDevice::program_ending(const console::Screen& screen) {
  history_.add_screen(screen);
  restore();
  write_history();
}

// The history in the console's own buffer, in its colours, line by line as a terminal's main
// screen takes it; the buffer's own colours again after it. A console that wraps as soon as its
// last column is written (the classic one, as wide as the screen) has already begun the next
// line after a full line: there the line end would make an empty line of its own.
void ConsoleDevice::write_history() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const WORD usual =
      GetConsoleScreenBufferInfo(original_, &info) != 0 ? info.wAttributes : console::kStartColour;
  for (std::size_t index = 0; index < history_.size(); ++index) {
    const console::ScreenLine& line = history_.line(index);
    std::size_t end = line.size();
    while (end > 0 && line[end - 1].character == U' ')
      --end;
    std::size_t start = 0;
    while (start < end) {
      std::size_t stop = start;
      std::wstring run;
      while (stop < end && attribute_of(line[stop]) == attribute_of(line[start])) {
        const char32_t c = line[stop].character;
        if (c > 0xFFFF) {
          run += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
          run += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          run += static_cast<wchar_t>(c);
        }
        ++stop;
      }
      SetConsoleTextAttribute(original_, attribute_of(line[start]));
      write_text(original_, run);
      start = stop;
    }
    SetConsoleTextAttribute(original_, usual);
    const bool wrapped = end > 0 && GetConsoleScreenBufferInfo(original_, &info) != 0 &&
                         info.dwCursorPosition.X == 0;
    if (!wrapped) write_text(original_, L"\r\n");
  }
}

}  // namespace devices
