// The byte decoder: one table of the escape sequences terminals send for the keys the line
// entry knows, the rules for modifiers and unknown sequences, control codes and UTF-8.
#include "console/keys.hpp"

#include <algorithm>
#include <array>

namespace console {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

constexpr Key function_key(int number) {
  return {KeyCode::Function, static_cast<char32_t>(number)};
}

// Keys the line entry has no use for, named for the table; all of them beep.
constexpr Key kOther = named_key(KeyCode::Other);
constexpr Key kUp = kOther;
constexpr Key kDown = kOther;
constexpr Key kPageUp = kOther;
constexpr Key kPageDown = kOther;
constexpr Key kBegin = kOther;  // the keypad's 5 without Num Lock
constexpr Key kCtrlUp = kOther;
constexpr Key kCtrlDown = kOther;

constexpr Key kLeft = named_key(KeyCode::Left);
constexpr Key kRight = named_key(KeyCode::Right);
constexpr Key kHome = named_key(KeyCode::Home);
constexpr Key kEnd = named_key(KeyCode::End);
constexpr Key kInsert = named_key(KeyCode::Insert);
constexpr Key kDeleteKey = named_key(KeyCode::Delete);
constexpr Key kEnter = named_key(KeyCode::Enter);

// How a sequence ends: ESC [ ... x, ESC O ... x, ESC [ n ~ (and rxvt's ESC [ n ^, $ and @),
// ESC [ [ x; ESC [ x without parameters and ESC [ n h, where st outside keypad-transmit mode
// sends editing commands of its own for a few keys (the id is the final byte, or n).
enum class Form : unsigned char { Csi, Ss3, Numbered, LinuxConsole, Bare, SetMode };

struct SequenceKey {
  Form form = Form::Csi;
  int id = 0;  // the final byte, or the number of a Numbered key
  Key key{};
};

// Every sequence with a key of its own. A letter the table gives for Csi is also valid after
// ESC O (xterm sends the cursor keys and Home/End either way, by cursor mode, and F1-F4 either
// way, by modifier); Ss3 entries are valid after ESC O only.
constexpr std::array kSequenceKeys = {
    // xterm, normal cursor mode (ESC [) and application cursor mode (ESC O).
    SequenceKey{Form::Csi, 'A', kUp},
    SequenceKey{Form::Csi, 'B', kDown},
    SequenceKey{Form::Csi, 'C', kRight},
    SequenceKey{Form::Csi, 'D', kLeft},
    SequenceKey{Form::Csi, 'H', kHome},
    SequenceKey{Form::Csi, 'F', kEnd},
    SequenceKey{Form::Csi, 'E', kBegin},
    // The VT100's PF1-PF4, xterm's F1-F4.
    SequenceKey{Form::Csi, 'P', function_key(1)},
    SequenceKey{Form::Csi, 'Q', function_key(2)},
    SequenceKey{Form::Csi, 'R', function_key(3)},
    SequenceKey{Form::Csi, 'S', function_key(4)},
    // rxvt: Ctrl with the cursor keys (its Shift forms, ESC [ a..d, are unknown keys).
    SequenceKey{Form::Ss3, 'a', kCtrlUp},
    SequenceKey{Form::Ss3, 'b', kCtrlDown},
    SequenceKey{Form::Ss3, 'c', named_key(KeyCode::CtrlRight)},
    SequenceKey{Form::Ss3, 'd', named_key(KeyCode::CtrlLeft)},
    // The numeric keypad in application mode (DECKPAM): digits, point, operators, Enter.
    SequenceKey{Form::Ss3, 'p', character_key(U'0')},
    SequenceKey{Form::Ss3, 'q', character_key(U'1')},
    SequenceKey{Form::Ss3, 'r', character_key(U'2')},
    SequenceKey{Form::Ss3, 's', character_key(U'3')},
    SequenceKey{Form::Ss3, 't', character_key(U'4')},
    SequenceKey{Form::Ss3, 'u', character_key(U'5')},
    SequenceKey{Form::Ss3, 'v', character_key(U'6')},
    SequenceKey{Form::Ss3, 'w', character_key(U'7')},
    SequenceKey{Form::Ss3, 'x', character_key(U'8')},
    SequenceKey{Form::Ss3, 'y', character_key(U'9')},
    SequenceKey{Form::Ss3, 'n', character_key(U'.')},
    SequenceKey{Form::Ss3, 'j', character_key(U'*')},
    SequenceKey{Form::Ss3, 'k', character_key(U'+')},
    SequenceKey{Form::Ss3, 'l', character_key(U',')},
    SequenceKey{Form::Ss3, 'm', character_key(U'-')},
    SequenceKey{Form::Ss3, 'o', character_key(U'/')},
    SequenceKey{Form::Ss3, 'X', character_key(U'=')},
    SequenceKey{Form::Ss3, 'M', kEnter},
    // VT220, PuTTY, screen, tmux, rxvt, the Linux console: ESC [ n ~.
    SequenceKey{Form::Numbered, 1, kHome},
    SequenceKey{Form::Numbered, 2, kInsert},
    SequenceKey{Form::Numbered, 3, kDeleteKey},
    SequenceKey{Form::Numbered, 4, kEnd},
    SequenceKey{Form::Numbered, 5, kPageUp},
    SequenceKey{Form::Numbered, 6, kPageDown},
    SequenceKey{Form::Numbered, 7, kHome},  // rxvt
    SequenceKey{Form::Numbered, 8, kEnd},   // rxvt
    SequenceKey{Form::Numbered, 11, function_key(1)},
    SequenceKey{Form::Numbered, 12, function_key(2)},
    SequenceKey{Form::Numbered, 13, function_key(3)},
    SequenceKey{Form::Numbered, 14, function_key(4)},
    SequenceKey{Form::Numbered, 15, function_key(5)},
    SequenceKey{Form::Numbered, 17, function_key(6)},
    SequenceKey{Form::Numbered, 18, function_key(7)},
    SequenceKey{Form::Numbered, 19, function_key(8)},
    SequenceKey{Form::Numbered, 20, function_key(9)},
    SequenceKey{Form::Numbered, 21, function_key(10)},
    SequenceKey{Form::Numbered, 23, function_key(11)},
    SequenceKey{Form::Numbered, 24, function_key(12)},
    // The Linux console's F1-F5.
    SequenceKey{Form::LinuxConsole, 'A', function_key(1)},
    SequenceKey{Form::LinuxConsole, 'B', function_key(2)},
    SequenceKey{Form::LinuxConsole, 'C', function_key(3)},
    SequenceKey{Form::LinuxConsole, 'D', function_key(4)},
    SequenceKey{Form::LinuxConsole, 'E', function_key(5)},
    // st outside keypad-transmit mode: Delete as ESC [ P (xterm's F1 always has parameters
    // then), Ctrl+End as ESC [ J, Insert as ESC [ 4 h. Its other such forms (ESC [ M, [ 2 K,
    // [ L, [ 4 l, [ K, [ 2 J: Ctrl or Shift with Delete, Insert, End, Home) are unknown keys.
    SequenceKey{Form::Bare, 'P', kDeleteKey},
    SequenceKey{Form::Bare, 'J', named_key(KeyCode::CtrlEnd)},
    SequenceKey{Form::SetMode, 4, kInsert},
};

// The key of a sequence, or nothing when the table has none.
const SequenceKey* find_key(Form form, int id) {
  const auto* found =
      std::find_if(kSequenceKeys.begin(), kSequenceKeys.end(),
                   [&](const SequenceKey& entry) { return entry.form == form && entry.id == id; });
  return found == kSequenceKeys.end() ? nullptr : found;
}

// The modifier parameter of xterm's forms (ESC [ 1 ; 5 D, ESC [ 3 ; 5 ~): 1 + Shift 1 + Alt 2
// + Ctrl 4. rxvt marks its forms with the final byte instead: ^ Ctrl, $ Shift, @ both.
constexpr int kNoModifier = 1;
constexpr int kShift = 2;
constexpr int kCtrl = 5;
constexpr int kCtrlShift = 6;

// A key with a modifier. Function keys stay themselves (the line entry ignores them anyway);
// Ctrl with Left, Right and End are the entry's word and cut keys; any other combination is a
// key the entry does not know.
Key with_modifier(Key plain, int modifier) {
  if (modifier == kNoModifier || plain.code == KeyCode::Function) return plain;
  if (modifier == kCtrl) {
    if (plain == kLeft) return named_key(KeyCode::CtrlLeft);
    if (plain == kRight) return named_key(KeyCode::CtrlRight);
    if (plain == kEnd) return named_key(KeyCode::CtrlEnd);
  }
  return kOther;
}

DecodedKey decoded(Key key, std::size_t length) {
  return {true, key, length, false};
}

DecodedKey undecided() {
  return {};
}

// The bytes so far, when nothing more comes, are one unknown key; otherwise wait for more.
DecodedKey cut_short(std::size_t length, More more) {
  return more == More::None ? decoded(kOther, length) : undecided();
}

// The numeric parameters of a sequence, "n;m". A missing field is -1.
struct Parameters {
  std::array<int, 2> values = {-1, -1};
  int count = 0;       // fields present
  bool usable = true;  // digits and ';' only (no private markers such as '<' or '?'), and
                       // at most two fields
};

Parameters read_parameters(std::span<const unsigned char> bytes) {
  Parameters parameters;
  if (bytes.empty()) return parameters;
  parameters.count = 1;
  for (const unsigned char c : bytes) {
    if (c == ';') {
      ++parameters.count;
      if (parameters.count > 2) parameters.usable = false;
      continue;
    }
    if (c < '0' || c > '9') {
      parameters.usable = false;
      continue;
    }
    if (!parameters.usable) continue;
    int& value = parameters.values[static_cast<std::size_t>(parameters.count - 1)];
    value = std::min((value < 0 ? 0 : value * 10) + (c - '0'), 9999);
  }
  return parameters;
}

// The modifier of a letter form: the second field (ESC [ 1 ; 5 D), or a single field alone
// (ESC [ 5 D, ESC O 5 D, as older xterms send them).
int letter_modifier(const Parameters& parameters) {
  const int value = parameters.values[parameters.count == 1 ? 0 : 1];
  return value < 0 ? kNoModifier : value;
}

Key letter_key(Form form, unsigned char final, const Parameters& parameters) {
  if (form == Form::Csi) {
    const SequenceKey* st = parameters.count == 0 ? find_key(Form::Bare, final)
                            : final == 'h' && parameters.count == 1
                                ? find_key(Form::SetMode, parameters.values[0])
                                : nullptr;
    if (st != nullptr) return st->key;
  }
  const SequenceKey* entry = form == Form::Ss3 ? find_key(Form::Ss3, final) : nullptr;
  if (entry == nullptr) entry = find_key(Form::Csi, final);
  if (entry == nullptr) return kOther;
  return with_modifier(entry->key, letter_modifier(parameters));
}

// ESC [ n ~ with an optional modifier field, and rxvt's ESC [ n ^ / $ / @.
Key numbered_key(unsigned char final, const Parameters& parameters) {
  const SequenceKey* entry = find_key(Form::Numbered, parameters.values[0]);
  if (entry == nullptr) return kOther;
  int modifier = parameters.values[1] < 0 ? kNoModifier : parameters.values[1];
  if (final == '^') modifier = kCtrl;
  if (final == '$') modifier = kShift;
  if (final == '@') modifier = kCtrlShift;
  return with_modifier(entry->key, modifier);
}

bool is_numbered_final(unsigned char c) {
  return c == '~' || c == '^' || c == '$' || c == '@';
}

// ESC [ ... and ESC O ...: parameter bytes, intermediate bytes and a final byte, taken whole
// whether the table knows the sequence or not. A byte that fits none of these (a control code,
// a character beyond ASCII) ends the sequence as an unknown key and starts the next key itself.
DecodedKey decode_sequence(std::span<const unsigned char> bytes, More more) {
  const bool csi = bytes[1] == '[';
  const std::size_t size = bytes.size();
  if (csi && size > 2 && bytes[2] == '[') {
    if (size < 4) return cut_short(size, more);
    const SequenceKey* entry = find_key(Form::LinuxConsole, bytes[3]);
    return entry != nullptr ? decoded(entry->key, 4) : decoded(kOther, 3);
  }
  std::size_t i = 2;
  while (i < size && i < kSequenceLimit && bytes[i] >= 0x30 && bytes[i] <= 0x3F)
    ++i;
  const std::size_t parameters_end = i;
  // rxvt's '$' (Shift) is an intermediate byte by the general rule, but ends its key.
  while (i < size && i < kSequenceLimit && bytes[i] >= 0x20 && bytes[i] <= 0x2F &&
         !(csi && bytes[i] == '$'))
    ++i;
  if (i == kSequenceLimit) return decoded(kOther, i);
  if (i == size) return cut_short(size, more);
  const unsigned char final = bytes[i];
  const bool ends = (final >= 0x40 && final <= 0x7E) || (csi && final == '$');
  if (!ends) return decoded(kOther, i);
  const std::size_t length = i + 1;

  const Parameters parameters = read_parameters(bytes.subspan(2, parameters_end - 2));
  if (!parameters.usable || i != parameters_end) return decoded(kOther, length);
  if (csi && is_numbered_final(final)) return decoded(numbered_key(final, parameters), length);
  return decoded(letter_key(csi ? Form::Csi : Form::Ss3, final, parameters), length);
}

// The bytes a UTF-8 lead byte announces: 2 to 4, or 1 for a byte that cannot start a character.
std::size_t announced_length(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 1;
}

bool is_continuation(unsigned char c) {
  return c >= 0x80 && c <= 0xBF;
}

// One UTF-8 character. What is not one (a byte that cannot start a character, a character cut
// short, an overlong form, a surrogate, a value beyond U+10FFFF) is one unknown key for the
// lead byte and the continuation bytes it announces; a byte that cannot continue it is never
// taken and starts the next key.
DecodedKey decode_utf8(std::span<const unsigned char> bytes, More more) {
  const std::size_t announced = announced_length(bytes[0]);
  std::size_t length = 1;
  while (length < announced) {
    if (length == bytes.size()) {
      if (more == More::MayFollow) return undecided();
      break;
    }
    if (!is_continuation(bytes[length])) break;
    ++length;
  }
  if (announced == 1 || length < announced) return decoded(kOther, length);
  char32_t code = bytes[0] & (0x7F >> announced);
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (bytes[i] & 0x3F);
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = code < kSmallest[announced];
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return decoded(kOther, length);
  return decoded(character_key(code), length);
}

// A control code: Enter, Backspace, Tab, or Ctrl with a letter.
Key control_code_key(unsigned char code) {
  switch (code) {
    case '\n':
      return kEnter;
    case '\b':
    case kDelete:
      return named_key(KeyCode::Backspace);
    case '\t':
      return named_key(KeyCode::Tab);
    default:
      break;
  }
  if (code >= 1 && code <= 26) return control_key(static_cast<char>('A' + code - 1));
  return kOther;  // NUL, Ctrl+\ ] ^ _
}

// Esc and what follows it: a sequence, Esc alone, or Esc with a key (Alt).
DecodedKey decode_escape(std::span<const unsigned char> bytes, More more, EscapeThenKey escape) {
  // A lone Esc is known only from the byte after it, or from nothing coming.
  if (bytes.size() == 1)
    return more == More::None ? decoded(named_key(KeyCode::Escape), 1) : undecided();
  const unsigned char next = bytes[1];
  if (next == '[' || next == 'O') return decode_sequence(bytes, more);
  // Esc twice is two Escs: only the second can start something longer.
  if (next == kEscape || escape == EscapeThenKey::TwoKeys) {
    return decoded(named_key(KeyCode::Escape), 1);
  }
  const DecodedKey with = decode_key(bytes.subspan(1), more, escape);
  if (!with.complete) return undecided();
  return decoded(kOther, 1 + with.length);
}

}  // namespace

DecodedKey decode_key(std::span<const unsigned char> bytes, More more, EscapeThenKey escape) {
  if (bytes.empty()) {
    return more == More::None ? decoded(named_key(KeyCode::EndOfInput), 0) : undecided();
  }
  const unsigned char first = bytes[0];
  if (first == kEscape) return decode_escape(bytes, more, escape);
  if (first == '\r') return {true, kEnter, 1, true};
  if (first < 0x20 || first == kDelete) return decoded(control_code_key(first), 1);
  if (first < 0x80) return decoded(character_key(first), 1);
  return decode_utf8(bytes, more);
}

}  // namespace console
