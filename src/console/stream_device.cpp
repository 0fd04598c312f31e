// The stream device: decoding of input bytes into keys (control codes, the escape sequences
// terminals send for the editing keys, UTF-8), and the transcript of the screen's history.
#include "console/stream_device.hpp"

#include "console/utf8.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace console {
namespace {

constexpr unsigned char kEscape = 27;
constexpr unsigned char kDelete = 127;
// An escape sequence that runs longer than this is cut off and taken as an unknown key, so a
// stream of garbage can never fill the input buffer with one undecided key.
constexpr std::size_t kSequenceLimit = 32;
constexpr char32_t kReplacement = kReplacementCharacter;
// discard_keys drops what is buffered and at most this many blocks more: an endless stream
// would otherwise never let it finish.
constexpr int kDiscardBlocks = 16;

// The modifier parameter of xterm-style sequences (ESC [ 1 ; 5 D): 1 none, 5 Ctrl.
constexpr int kNoModifier = 1;
constexpr int kControlModifier = 5;

DecodedKey decoded(Key key, std::size_t length) {
  return {true, key, length, false};
}

DecodedKey undecided() {
  return {};
}

Key function_key(int number) {
  return {KeyCode::Function, static_cast<char32_t>(number)};
}

Key other_key() {
  return named_key(KeyCode::Other);
}

// A cursor or editing key with its modifier: the plain key, its Ctrl form where the line entry
// has one (Ctrl+Left, Ctrl+Right, Ctrl+End), any other combination is unknown.
Key with_modifier(KeyCode plain, int modifier) {
  if (modifier == kNoModifier) return named_key(plain);
  if (modifier == kControlModifier) {
    if (plain == KeyCode::Left) return named_key(KeyCode::CtrlLeft);
    if (plain == KeyCode::Right) return named_key(KeyCode::CtrlRight);
    if (plain == KeyCode::End) return named_key(KeyCode::CtrlEnd);
  }
  return other_key();
}

// The final letter of ESC [ ... x and ESC O ... x.
Key letter_key(unsigned char final, int modifier) {
  switch (final) {
    case 'C':
      return with_modifier(KeyCode::Right, modifier);
    case 'D':
      return with_modifier(KeyCode::Left, modifier);
    case 'H':
      return with_modifier(KeyCode::Home, modifier);
    case 'F':
      return with_modifier(KeyCode::End, modifier);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(1 + final - 'P');
    default:
      return other_key();  // Up, Down, Shift+Tab and the like
  }
}

// ESC [ n ~ (and rxvt's ESC [ n ^ for the Ctrl forms): editing keys and F1-F12 by number.
Key numbered_key(int number, int modifier) {
  if (number >= 11 && number <= 15) return function_key(number - 10);  // F1-F5
  if (number >= 17 && number <= 21) return function_key(number - 11);  // F6-F10
  if (number == 23 || number == 24) return function_key(number - 12);  // F11, F12
  switch (number) {
    case 1:
    case 7:
      return with_modifier(KeyCode::Home, modifier);
    case 2:
      return with_modifier(KeyCode::Insert, modifier);
    case 3:
      return with_modifier(KeyCode::Delete, modifier);
    case 4:
    case 8:
      return with_modifier(KeyCode::End, modifier);
    default:
      return other_key();  // Page Up (5), Page Down (6), unknown numbers
  }
}

// The numeric parameters of a sequence, "n;m": at most two are looked at.
struct Parameters {
  int values[2] = {1, 1};  // an empty or missing field counts as 1
  int count = 0;           // fields present
  bool numeric = true;     // only digits and ';' (no private markers such as '<' or '?')
};

Parameters read_parameters(const unsigned char* bytes, std::size_t size) {
  Parameters parameters;
  int value = -1;  // -1: the field is empty so far
  auto store = [&] {
    if (value >= 0 && parameters.count < 2) parameters.values[parameters.count] = value;
    ++parameters.count;
    value = -1;
  };
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    if (c >= '0' && c <= '9') {
      value = value < 0 ? c - '0' : value * 10 + (c - '0');
      if (value > 9999) value = 9999;
    } else if (c == ';') {
      store();
    } else {
      parameters.numeric = false;
    }
  }
  if (size > 0) store();
  return parameters;
}

// The keys of ESC O x beyond the cursor letters: rxvt's Ctrl+Left and Ctrl+Right, and the
// numeric keypad in application mode.
Key single_shift_key(unsigned char final, int modifier) {
  constexpr char kKeypad[] = "*+,-./0123456789";  // ESC O j .. ESC O y
  if (final == 'c') return named_key(KeyCode::CtrlRight);
  if (final == 'd') return named_key(KeyCode::CtrlLeft);
  if (final == 'M') return named_key(KeyCode::Enter);
  if (final == 'X') return character_key(U'=');
  if (final >= 'j' && final <= 'y')
    return character_key(static_cast<char32_t>(kKeypad[final - 'j']));
  return letter_key(final, modifier);
}

// ESC [ ... and ESC O ...: parameter bytes, intermediate bytes and a final byte. A byte that
// fits none of these ends the sequence as an unknown key and starts the next key itself.
DecodedKey decode_sequence(const unsigned char* bytes, std::size_t size, bool input_ended) {
  const bool control_sequence = bytes[1] == '[';
  if (control_sequence && size > 2 && bytes[2] == '[') {  // the Linux console's F1-F5
    if (size < 4) return input_ended ? decoded(other_key(), size) : undecided();
    if (bytes[3] >= 'A' && bytes[3] <= 'E') return decoded(function_key(1 + bytes[3] - 'A'), 4);
    return decoded(other_key(), 3);
  }
  std::size_t i = 2;
  while (i < size && i < kSequenceLimit && bytes[i] >= 0x30 && bytes[i] <= 0x3F)
    ++i;
  const std::size_t parameters_end = i;
  while (i < size && i < kSequenceLimit && bytes[i] >= 0x20 && bytes[i] <= 0x2F)
    ++i;
  if (i == kSequenceLimit) return decoded(other_key(), i);
  if (i == size) return input_ended ? decoded(other_key(), size) : undecided();
  const unsigned char final = bytes[i];
  if (final < 0x40 || final > 0x7E) return decoded(other_key(), i);
  const std::size_t length = i + 1;

  const Parameters parameters = read_parameters(bytes + 2, parameters_end - 2);
  if (!parameters.numeric || i != parameters_end) return decoded(other_key(), length);
  if (control_sequence) {
    const int modifier = parameters.values[1];
    if (final == '~') return decoded(numbered_key(parameters.values[0], modifier), length);
    if (final == '^') return decoded(numbered_key(parameters.values[0], kControlModifier), length);
    return decoded(letter_key(final, modifier), length);
  }
  // ESC O 5 D and the like: a single parameter is the modifier.
  const int modifier = parameters.count == 1 ? parameters.values[0] : parameters.values[1];
  return decoded(single_shift_key(final, modifier), length);
}

// One UTF-8 character. Invalid bytes give U+FFFD: a byte that cannot start a character is
// one replacement, and a character cut short is one replacement for the bytes it had, the
// byte that cut it starting the next key.
DecodedKey decode_utf8(const unsigned char* bytes, std::size_t size, bool input_ended) {
  const unsigned char lead = bytes[0];
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return decoded(character_key(kReplacement), 1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == size) return input_ended ? decoded(character_key(kReplacement), i) : undecided();
    const unsigned char c = bytes[i];
    const bool fits = i == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
    if (!fits) return decoded(character_key(kReplacement), i);
    code = (code << 6) | (c & 0x3F);
  }
  return decoded(character_key(code), length);
}

// A control code: Enter, Backspace, Tab, or Ctrl with a letter.
Key control_code_key(unsigned char code) {
  switch (code) {
    case '\n':
      return named_key(KeyCode::Enter);
    case '\b':
    case kDelete:
      return named_key(KeyCode::Backspace);
    case '\t':
      return named_key(KeyCode::Tab);
    default:
      break;
  }
  if (code >= 1 && code <= 26) return control_key(static_cast<char>('A' + code - 1));
  return other_key();  // NUL, Ctrl+\ ] ^ _
}

constexpr const char* kWriteFailed = "residuo: scrittura sullo standard output non riuscita";

bool is_blank(const ScreenLine& line) {
  return std::ranges::all_of(line, [](const Cell& cell) { return cell.character == U' '; });
}

}  // namespace

DecodedKey decode_key(const unsigned char* bytes, std::size_t size, bool input_ended) {
  if (size == 0) return input_ended ? decoded(named_key(KeyCode::EndOfInput), 0) : undecided();
  const unsigned char first = bytes[0];
  if (first == kEscape) {
    // A lone Esc is known only from the byte after it; at the end of the input it is alone.
    if (size < 2) return input_ended ? decoded(named_key(KeyCode::Escape), 1) : undecided();
    if (bytes[1] == '[' || bytes[1] == 'O') return decode_sequence(bytes, size, input_ended);
    return decoded(named_key(KeyCode::Escape), 1);
  }
  if (first == '\r') return {true, named_key(KeyCode::Enter), 1, true};
  if (first < 0x20 || first == kDelete) return decoded(control_code_key(first), 1);
  if (first < 0x80) return decoded(character_key(first), 1);
  return decode_utf8(bytes, size, input_ended);
}

StreamDevice::StreamDevice(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old_sigpipe_);
}

StreamDevice::~StreamDevice() {
  sigaction(SIGPIPE, &old_sigpipe_, nullptr);
}

DecodedKey StreamDevice::buffered_key() {
  if (after_carriage_return_) {
    if (input_begin_ == input_end_ && !input_ended_) return undecided();
    after_carriage_return_ = false;
    if (input_begin_ < input_end_ && input_[input_begin_] == '\n') ++input_begin_;
  }
  return decode_key(input_.data() + input_begin_, input_end_ - input_begin_, input_ended_);
}

bool StreamDevice::buffer_key(bool may_wait) {
  while (!buffered_key().complete) {
    if (!fill(may_wait)) return false;
  }
  return true;
}

bool StreamDevice::fill(bool may_wait) {
  assert(!input_ended_);
  // The bytes not yet taken (at most an unfinished key) move to the front.
  const std::size_t kept = input_end_ - input_begin_;
  if (input_begin_ > 0) std::memmove(input_.data(), input_.data() + input_begin_, kept);
  input_begin_ = 0;
  input_end_ = kept;
  assert(input_end_ < input_.size());
  if (may_wait) flush_before_waiting();
  for (;;) {
    if (!may_wait) {
      pollfd ready{input_fd_, POLLIN, 0};
      const int polled = poll(&ready, 1, 0);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) return false;
      // Readable, at its end, or in error: read says which.
    }
    const ssize_t count = read(input_fd_, input_.data() + input_end_, input_.size() - input_end_);
    if (count > 0) {
      input_end_ += static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!may_wait) return false;
      flush();
      pollfd ready{input_fd_, POLLIN, 0};
      poll(&ready, 1, -1);
      continue;
    }
    // The end of the input, or an error reading it, which ends it just the same.
    input_ended_ = true;
    return true;
  }
}

Key StreamDevice::read_key() {
  buffer_key(true);
  const DecodedKey key = buffered_key();
  input_begin_ += key.length;
  after_carriage_return_ = key.carriage_return;
  return key.key;
}

bool StreamDevice::key_available() {
  return buffer_key(false);
}

void StreamDevice::discard_keys() {
  int blocks = 0;
  for (;;) {
    const DecodedKey key = buffered_key();
    if (key.complete) {
      if (key.key.code == KeyCode::EndOfInput) return;
      input_begin_ += key.length;
      after_carriage_return_ = key.carriage_return;
      continue;
    }
    if (blocks == kDiscardBlocks || !fill(false)) return;
    ++blocks;
  }
}

// Nothing is drawn, heard or watched in a pipe: the transcript is all the output there is.
void StreamDevice::show(const Screen&) {}
void StreamDevice::beep() {}
void StreamDevice::pause(std::chrono::milliseconds) {}

void StreamDevice::line_scrolled_off(const ScreenLine& line) {
  add_line(line);
}

void StreamDevice::screen_clearing(const Screen& screen) {
  add_screen(screen);
}

void StreamDevice::program_ending(const Screen& screen) {
  if (output_gone_) return;  // the failure has been reported; nothing more can go out
  add_screen(screen);
  flush();
}

void StreamDevice::add_line(const ScreenLine& line) {
  if (output_size_ + kLineBytes > output_.size()) flush();
  int end = kScreenColumns;
  while (end > 0 && line[static_cast<std::size_t>(end - 1)].character == U' ')
    --end;
  for (int column = 0; column < end; ++column) {
    output_size_ +=
        encode_utf8(line[static_cast<std::size_t>(column)].character, &output_[output_size_]);
  }
  output_[output_size_++] = '\n';
}

// The lines of the screen down to the last one that holds text. Line 25 counts too: only the
// break stop writes there, and its texts must not be lost.
void StreamDevice::add_screen(const Screen& screen) {
  int last = kScreenLines;
  while (last > 0 && is_blank(screen.lines[static_cast<std::size_t>(last - 1)]))
    --last;
  for (int line = 0; line < last; ++line)
    add_line(screen.lines[static_cast<std::size_t>(line)]);
}

void StreamDevice::flush_before_waiting() {
  if (output_size_ == 0) return;
  pollfd ready{input_fd_, POLLIN, 0};
  while (poll(&ready, 1, 0) < 0 && errno == EINTR) {
  }
  if (ready.revents == 0) flush();
}

void StreamDevice::flush() {
  std::size_t written = 0;
  while (written < output_size_) {
    const ssize_t count = write(output_fd_, output_.data() + written, output_size_ - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{output_fd_, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    // The transcript has nowhere to go: the session ends now, whatever it was doing. A reader
    // that went away (EPIPE; SIGPIPE is ignored) knows why; any other failure is told.
    const int error = count < 0 ? errno : ENOSPC;
    output_gone_ = true;
    output_size_ = 0;
    if (error != EPIPE) (void)std::fprintf(stderr, "%s: %s\n", kWriteFailed, std::strerror(error));
    throw ProgramEnd{kExitOutputFailed};
  }
  output_size_ = 0;
}

}  // namespace console
