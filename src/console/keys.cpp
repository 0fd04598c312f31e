// The byte decoder: one table of the escape sequences terminals send for the keys the line
// entry knows, each with the terminals it was seen from; the rules for modifiers, for xterm's
// modifyOtherKeys forms and for unknown sequences; terminals' answers; control codes and UTF-8.
#include "console/keys.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/characters.hpp"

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
// sends editing commands of its own for a few keys; ESC O x from PuTTY (the id is the final
// byte, or n).
enum class Form : unsigned char { Csi, Ss3, Numbered, LinuxConsole, Bare, SetMode, PuttySs3 };

struct SequenceKey {
  Form form = Form::Csi;
  int id = 0;  // the final byte, or the number of a Numbered key
  Key key{};
};

// Every sequence with a key of its own, and the terminals it was seen from (real key events
// into each, the bytes read back). The terminal device sets normal cursor keys and a numeric
// keypad (it never turns keypad-transmit mode on), so terminals send their editing forms for the
// keypad's editing keys with NumLock off, and digits with it on: xterm, kitty, VTE (xfce4-
// terminal), qterminal, st, mlterm, urxvt and PuTTY (pterm) alike. A letter the table gives for
// Csi is also valid after ESC O (xterm sends the cursor keys and Home/End either way, by cursor
// mode, and F1-F4 either way, by modifier); Ss3 entries are valid after ESC O only.
constexpr std::array kSequenceKeys = {
    // xterm, kitty, VTE, qterminal, mlterm, st, PuTTY, tmux, screen, the Linux console: the
    // cursor keys as ESC [ A..D in normal cursor mode, ESC O A..D in application mode; xterm,
    // kitty, VTE, qterminal, mlterm: Home, End and the keypad's 5 without NumLock as ESC [ H,
    // ESC [ F, ESC [ E (ESC O H, F, E in application mode). st sends ESC [ H for Home too.
    SequenceKey{Form::Csi, 'A', kUp},
    SequenceKey{Form::Csi, 'B', kDown},
    SequenceKey{Form::Csi, 'C', kRight},
    SequenceKey{Form::Csi, 'D', kLeft},
    SequenceKey{Form::Csi, 'H', kHome},
    SequenceKey{Form::Csi, 'F', kEnd},
    SequenceKey{Form::Csi, 'E', kBegin},
    SequenceKey{Form::Csi, 'G', kBegin},  // PuTTY's keypad 5 without NumLock
    // The VT100's PF1-PF4, xterm's F1-F4.
    SequenceKey{Form::Csi, 'P', function_key(1)},
    SequenceKey{Form::Csi, 'Q', function_key(2)},
    SequenceKey{Form::Csi, 'R', function_key(3)},
    SequenceKey{Form::Csi, 'S', function_key(4)},
    // rxvt, urxvt: Ctrl with the cursor keys (their Shift forms, ESC [ a..d, are unknown keys).
    SequenceKey{Form::Ss3, 'a', kCtrlUp},
    SequenceKey{Form::Ss3, 'b', kCtrlDown},
    SequenceKey{Form::Ss3, 'c', named_key(KeyCode::CtrlRight)},
    SequenceKey{Form::Ss3, 'd', named_key(KeyCode::CtrlLeft)},
    // The numeric keypad in application mode (DECKPAM), as a terminal left in that mode by
    // another program sends it, or a pipe holds it: digits, point, operators, Enter.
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
    // PuTTY (pterm) in normal cursor mode, once it has said it is PuTTY: Ctrl+Left and
    // Ctrl+Right as ESC O D and ESC O C (Left and Right are ESC [ D and ESC [ C). It sends nothing
    // for Ctrl+End or Ctrl+Home; Ctrl+E is the key there.
    SequenceKey{Form::PuttySs3, 'C', named_key(KeyCode::CtrlRight)},
    SequenceKey{Form::PuttySs3, 'D', named_key(KeyCode::CtrlLeft)},
    // VT220, PuTTY, screen, tmux, rxvt, urxvt, st, the Linux console: ESC [ n ~.
    SequenceKey{Form::Numbered, 1, kHome},  // PuTTY, screen, tmux, the Linux console
    SequenceKey{Form::Numbered, 2, kInsert},
    SequenceKey{Form::Numbered, 3, kDeleteKey},
    SequenceKey{Form::Numbered, 4, kEnd},  // PuTTY, screen, tmux, st, the Linux console
    SequenceKey{Form::Numbered, 5, kPageUp},
    SequenceKey{Form::Numbered, 6, kPageDown},
    SequenceKey{Form::Numbered, 7, kHome},  // rxvt, urxvt
    SequenceKey{Form::Numbered, 8, kEnd},   // rxvt, urxvt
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
    // st outside keypad-transmit mode, which is how it runs here: Delete (and the keypad's with
    // NumLock off) as ESC [ P (xterm's F1 always has parameters then), Ctrl+End as ESC [ J,
    // Insert as ESC [ 4 h. Its other such forms (ESC [ M, [ 2 K, [ L, [ 4 l, [ K, [ 2 J: Ctrl or
    // Shift with Delete, Insert, End, Home) are unknown keys.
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
  return {true, key, length, false, false};
}

DecodedKey undecided() {
  return {};
}

// The bytes so far, when nothing more comes, are one unknown key; otherwise wait for more.
DecodedKey cut_short(std::size_t length, More more) {
  return more == More::None ? decoded(kOther, length) : undecided();
}

// The bytes as the text they spell, for comparing with texts and decoding them as UTF-8.
std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_final_byte(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// A control code: Enter, Backspace, Tab, or Ctrl with a letter.
Key control_code_key(unsigned char code) {
  switch (code) {
    case '\n':
    case '\r':
      return kEnter;
    case '\b':
    case kDelete:
      return named_key(KeyCode::Backspace);
    case '\t':
      return named_key(KeyCode::Tab);
    case kEscape:
      return named_key(KeyCode::Escape);
    default:
      break;
  }
  if (code >= 1 && code <= 26) return control_key(static_cast<char>('A' + code - 1));
  return kOther;  // NUL, Ctrl+\ ] ^ _
}

// The numeric parameters of a sequence, "n;m" or "n;m;k". A missing field is -1.
struct Parameters {
  std::array<int, 3> values = {-1, -1, -1};
  int count = 0;       // fields present
  bool usable = true;  // digits and ';' only (no private markers such as '<' or '?'), and
                       // at most three fields
};

// Large enough for any code point, small enough to stay far from overflow.
constexpr int kLargestParameter = 9999999;

Parameters read_parameters(std::span<const unsigned char> bytes) {
  Parameters parameters;
  if (bytes.empty()) return parameters;
  parameters.count = 1;
  for (const unsigned char c : bytes) {
    if (c == ';') {
      ++parameters.count;
      if (parameters.count > 3) parameters.usable = false;
      continue;
    }
    if (c < '0' || c > '9') {
      parameters.usable = false;
      continue;
    }
    if (!parameters.usable) continue;
    int& value = parameters.values[static_cast<std::size_t>(parameters.count - 1)];
    value = std::min((value < 0 ? 0 : value * 10) + (c - '0'), kLargestParameter);
  }
  return parameters;
}

// The modifier of a letter form: the second field (ESC [ 1 ; 5 D), or a single field alone
// (ESC [ 5 D, ESC O 5 D, as older xterms send them).
int letter_modifier(const Parameters& parameters) {
  const int value = parameters.values[parameters.count == 1 ? 0 : 1];
  return value < 0 ? kNoModifier : value;
}

Key letter_key(Form form, unsigned char final, const Parameters& parameters,
               KnownTerminal terminal) {
  if (parameters.count > 2) return kOther;
  if (form == Form::Csi) {
    const SequenceKey* st = parameters.count == 0 ? find_key(Form::Bare, final)
                            : final == 'h' && parameters.count == 1
                                ? find_key(Form::SetMode, parameters.values[0])
                                : nullptr;
    if (st != nullptr) return st->key;
  }
  const SequenceKey* entry = nullptr;
  if (form == Form::Ss3 && terminal == KnownTerminal::Putty && parameters.count == 0) {
    entry = find_key(Form::PuttySs3, final);
  }
  if (entry == nullptr && form == Form::Ss3) entry = find_key(Form::Ss3, final);
  if (entry == nullptr) entry = find_key(Form::Csi, final);
  if (entry == nullptr) return kOther;
  return with_modifier(entry->key, letter_modifier(parameters));
}

// xterm's modifyOtherKeys (ESC [ 2 7 ; m ; k ~, and with formatOtherKeys ESC [ k ; m u, the
// form other terminals use too): the key that types the character k, with the modifier m as in
// the other forms. It is the key the plain byte would be (level 2 sends every Ctrl+letter and
// every Shifted character so): Ctrl with a letter, or with @ [ \ ] ^ _ ?, is its control byte
// (Ctrl+C the break, Ctrl+[ Esc, Ctrl+H Backspace); Ctrl or Shift with Enter, Tab, Esc or
// Backspace is that key; Shift with a character is the character. Alt, Meta, or Ctrl with any
// other character is a key the entry does not know.
Key other_key(int code, int modifier) {
  constexpr int kShiftBit = 1;
  constexpr int kCtrlBit = 4;
  const int held = modifier - 1;
  const bool valid = code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  if (!valid || held < 0 || (held & ~(kShiftBit | kCtrlBit)) != 0) return kOther;
  const bool control = code < 0x20 || code == kDelete;
  if ((held & kCtrlBit) == 0 || control) {
    return control ? control_code_key(static_cast<unsigned char>(code))
                   : character_key(static_cast<char32_t>(code));
  }
  const bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
  if (letter || (code >= '@' && code <= '_')) {
    return control_code_key(static_cast<unsigned char>(code & 0x1F));
  }
  if (code == '?') return control_code_key(kDelete);
  return kOther;
}

// ESC [ n ~ with an optional modifier field, rxvt's ESC [ n ^ / $ / @, and xterm's
// ESC [ 2 7 ; m ; k ~.
Key numbered_key(unsigned char final, const Parameters& parameters) {
  constexpr int kOtherKeys = 27;
  if (parameters.count == 3) {
    const bool other = final == '~' && parameters.values[0] == kOtherKeys;
    return other ? other_key(parameters.values[2], parameters.values[1]) : kOther;
  }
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

// A terminal's answer to the request for its device attributes: ESC [ ? ... c (primary, the
// answer some terminals also give to the secondary request) or ESC [ > ... c (secondary).
bool is_answer(std::span<const unsigned char> bytes, std::size_t parameters_end,
               unsigned char final) {
  return parameters_end > 2 && (bytes[2] == '?' || bytes[2] == '>') && final == 'c';
}

// ESC [ [ x (the Linux console's F1-F5) and ESC [ O x (qterminal's and cool-retro-term's
// keypad 5 without NumLock, ESC [ O E): one key of four bytes, unknown unless the table has it,
// so that no letter of theirs reaches the entry.
DecodedKey decode_prefixed(std::span<const unsigned char> bytes, More more, Form form) {
  if (bytes.size() < 4) return cut_short(bytes.size(), more);
  if (!is_final_byte(bytes[3])) return decoded(kOther, 3);
  const SequenceKey* entry = form == Form::LinuxConsole ? find_key(form, bytes[3]) : nullptr;
  return decoded(entry != nullptr ? entry->key : kOther, 4);
}

// ESC [ ... and ESC O ...: parameter bytes, intermediate bytes and a final byte, taken whole
// whether the table knows the sequence or not. A byte that fits none of these (a control code,
// a character beyond ASCII) ends the sequence as an unknown key and starts the next key itself.
DecodedKey decode_sequence(std::span<const unsigned char> bytes, More more,
                           KnownTerminal terminal) {
  const bool csi = bytes[1] == '[';
  const std::size_t size = bytes.size();
  if (csi && size > 2 && bytes[2] == '[') return decode_prefixed(bytes, more, Form::LinuxConsole);
  if (csi && size > 2 && bytes[2] == 'O') return decode_prefixed(bytes, more, Form::Csi);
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
  const bool ends = is_final_byte(final) || (csi && final == '$');
  if (!ends) return decoded(kOther, i);
  const std::size_t length = i + 1;

  if (csi && i == parameters_end && is_answer(bytes, parameters_end, final)) {
    return {true, kOther, length, false, true};
  }
  const Parameters parameters = read_parameters(bytes.subspan(2, parameters_end - 2));
  if (!parameters.usable || i != parameters_end) return decoded(kOther, length);
  if (csi && is_numbered_final(final)) return decoded(numbered_key(final, parameters), length);
  if (csi && final == 'u' && parameters.count >= 1 && parameters.count <= 2) {
    const int modifier =
        parameters.count == 2 && parameters.values[1] >= 0 ? parameters.values[1] : kNoModifier;
    return decoded(other_key(parameters.values[0], modifier), length);
  }
  return decoded(letter_key(csi ? Form::Csi : Form::Ss3, final, parameters, terminal), length);
}

// One UTF-8 character, decoded as every text of the program is. What is not one is one unknown
// key for the bytes that belong together as it. A character whose last bytes have not come yet
// waits for them when more may follow.
DecodedKey decode_utf8_key(std::span<const unsigned char> bytes, More more) {
  const Utf8Character decoded_character = decode_utf8(as_text(bytes));
  const bool cut_by_the_buffer = decoded_character.length == bytes.size() &&
                                 decoded_character.length < utf8_length_announced(bytes[0]);
  if (cut_by_the_buffer && more == More::MayFollow) return undecided();
  if (!decoded_character.character) return decoded(kOther, decoded_character.length);
  return decoded(character_key(*decoded_character.character), decoded_character.length);
}

// ESC ] n ; text, ended by BEL or by ESC \ (ST): an operating system command, which comes in as
// a terminal's answer to a request for one of its colours (mlterm's and xterm's to ESC ] 1 0 ;
// ?). Taken whole as an answer; one that is cut short, broken by a control code or a character
// beyond ASCII, or longer than the limit is one unknown key, and none of its text reaches the
// entry. Only digits and a ';' make the form: a keyboard's Alt+] with other keys after it stays
// Alt+] and those keys.
std::optional<DecodedKey> decode_command(std::span<const unsigned char> bytes, More more) {
  constexpr unsigned char kBell = 0x07;
  const std::size_t size = bytes.size();
  std::size_t i = 2;
  while (i < size && i < kSequenceLimit && bytes[i] >= '0' && bytes[i] <= '9')
    ++i;
  if (i == size) {
    if (more == More::MayFollow) return undecided();
    return std::nullopt;
  }
  if (i == 2 || i == kSequenceLimit || bytes[i] != ';') return std::nullopt;
  for (++i; i < size && i < kSequenceLimit; ++i) {
    const unsigned char c = bytes[i];
    if (c == kBell) return DecodedKey{true, kOther, i + 1, false, true};
    if (c == kEscape) {
      if (i + 1 == size) return cut_short(size, more);
      return bytes[i + 1] == '\\' ? DecodedKey{true, kOther, i + 2, false, true}
                                  : decoded(kOther, i);
    }
    if (c < 0x20 || c > 0x7E) return decoded(kOther, i);
  }
  if (i == kSequenceLimit) return decoded(kOther, i);
  return cut_short(size, more);
}

// Esc and what follows it: a sequence, Esc alone, or Esc with a key (Alt, from a keyboard).
DecodedKey decode_escape(std::span<const unsigned char> bytes, More more, ByteSource source,
                         KnownTerminal terminal) {
  // A lone Esc is known only from the byte after it, or from nothing coming.
  if (bytes.size() == 1)
    return more == More::None ? decoded(named_key(KeyCode::Escape), 1) : undecided();
  const unsigned char next = bytes[1];
  if (next == '[' || next == 'O') return decode_sequence(bytes, more, terminal);
  if (next == ']') {
    if (const std::optional<DecodedKey> command = decode_command(bytes, more)) return *command;
  }
  // Esc twice is two Escs: only the second can start something longer.
  if (next == kEscape || source == ByteSource::Stream) {
    return decoded(named_key(KeyCode::Escape), 1);
  }
  const DecodedKey with = decode_key(bytes.subspan(1), more, source, terminal);
  if (!with.complete) return undecided();
  return decoded(kOther, 1 + with.length);
}

}  // namespace

KnownTerminal terminal_of_answer(std::span<const unsigned char> answer) {
  // PuTTY's answer, the same in every version: it gives itself out as xterm 136.
  constexpr std::string_view kPutty = "\x1b[>0;136;0c";
  return as_text(answer) == kPutty ? KnownTerminal::Putty : KnownTerminal::Other;
}

std::string_view foreground_of_answer(std::span<const unsigned char> answer) {
  constexpr std::string_view kPrefix = "\x1b]10;";
  const std::string_view text = as_text(answer);
  if (text.substr(0, kPrefix.size()) != kPrefix) return {};
  std::string_view colour = text.substr(kPrefix.size());
  if (colour.ends_with("\x07")) {
    colour.remove_suffix(1);
  } else if (colour.ends_with("\x1b\\")) {
    colour.remove_suffix(2);
  } else {
    return {};
  }
  return colour == "?" ? std::string_view{} : colour;
}

DecodedKey decode_key(std::span<const unsigned char> bytes, More more, ByteSource source,
                      KnownTerminal terminal) {
  if (source == ByteSource::Stream) terminal = KnownTerminal::Other;
  if (bytes.empty()) {
    return more == More::None ? decoded(named_key(KeyCode::EndOfInput), 0) : undecided();
  }
  const unsigned char first = bytes[0];
  if (first == kEscape) return decode_escape(bytes, more, source, terminal);
  if (first == '\r') return {true, kEnter, 1, true, false};
  if (first < 0x20 || first == kDelete) return decoded(control_code_key(first), 1);
  if (first < 0x80) return decoded(character_key(first), 1);
  return decode_utf8_key(bytes, more);
}

}  // namespace console
