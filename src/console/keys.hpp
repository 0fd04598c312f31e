// Keys: the key events a device delivers to the console, whatever the keyboard or byte stream
// behind it, and the decoder that reads them from the bytes a keyboard arrives as: control
// codes, UTF-8, and the escape sequences of every common terminal family at once (xterm, VT220,
// PuTTY, screen, tmux, rxvt, st, the Linux console, xterm's modifyOtherKeys), whatever TERM
// says. Nothing here depends on terminfo or on the locale, so the terminal and the pipe read the
// same bytes as the same keys, but for the two things only a keyboard does: Alt with a key, and
// the terminals whose keys tell apart only once the terminal has said who it is (PuTTY).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

// ---- key events -----------------------------------------------------------------------------

enum class KeyCode : std::uint8_t {
  Character,  // a key that produces a character; Key::character holds it (any Unicode scalar)
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  CtrlLeft,
  CtrlRight,
  CtrlEnd,
  Escape,
  Insert,
  Tab,
  Control,     // Ctrl plus a letter; Key::character holds the upper-case letter 'A'..'Z'
  Function,    // F1..F12; Key::character holds the number 1..12
  Other,       // any other key (cursor up and down, page keys, Alt combinations)
  EndOfInput,  // the input has ended: no key will ever come again
};

struct Key {
  KeyCode code = KeyCode::Other;
  char32_t character = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key character_key(char32_t c) {
  return {KeyCode::Character, c};
}
constexpr Key control_key(char letter) {
  return {KeyCode::Control, static_cast<char32_t>(letter)};
}
constexpr Key named_key(KeyCode code) {
  return {code, 0};
}

// ---- keys from bytes ------------------------------------------------------------------------

// Whether bytes may still come after those in the buffer. A device says None at the end of its
// input, or on a terminal once the wait for the rest of a key has passed.
enum class More { MayFollow, None };

// Where the bytes come from.
enum class ByteSource {
  // A keyboard behind a terminal (a real one, or a web page's), in the modes the terminal device
  // sets: normal cursor keys and a numeric keypad. Alt with a key arrives as Esc and that key at
  // once, which is one key (and one the line entry does not know).
  Keyboard,
  // Bytes written one after the other (a pipe, a file, a paste): Esc and the key after it are
  // two keys.
  Stream,
};

// A terminal whose keys the decoder reads its own way once the terminal has said who it is, in
// its answer to the request for its secondary device attributes (ESC [ > c).
enum class KnownTerminal : std::uint8_t {
  Other,
  // PuTTY (and pterm): in normal cursor mode it sends Ctrl+Left and Ctrl+Right as ESC O D and
  // ESC O C, the forms other terminals send for Left and Right in application cursor mode.
  Putty,
};

// A key decoded from the front of a byte buffer.
struct DecodedKey {
  bool complete = false;         // false: the bytes so far could start a longer key
  Key key{};                     // valid when complete
  std::size_t length = 0;        // bytes the key takes
  bool carriage_return = false;  // the key is a CR: a line feed right after it may belong to it
  bool answer = false;  // no key: a terminal's answer to a request (device attributes, a colour)
};

// An escape sequence that runs longer than this is cut off there and taken as an unknown key, so
// garbage can never hold one undecided key longer than this. A terminal's longest answer, a
// colour (ESC ] 1 0 ; rgba:ffff/ffff/ffff/ffff ESC \), fits.
constexpr std::size_t kSequenceLimit = 48;
// The most bytes one key takes (Alt with a sequence cut off at the limit); a buffer of this size
// always decides the key at its front.
constexpr std::size_t kLongestKey = kSequenceLimit + 1;

// Decodes the key at the front of `bytes`. A complete key takes at least one byte and never more
// than the buffer holds; with More::None the decoding always completes, with EndOfInput for an
// empty buffer. Once complete, more bytes after the buffer never change the key or its length,
// so however the bytes are cut into reads the same keys come out. `terminal` counts for a
// keyboard only.
DecodedKey decode_key(std::span<const unsigned char> bytes, More more, ByteSource source,
                      KnownTerminal terminal = KnownTerminal::Other);

// The terminal that gave `answer`, the bytes of a decoded answer.
KnownTerminal terminal_of_answer(std::span<const unsigned char> answer);

// The colour in `answer`, the bytes of a decoded answer, where it tells the terminal's default
// foreground (ESC ] 1 0 ; colour, ended by BEL or ESC \); empty otherwise.
std::string_view foreground_of_answer(std::span<const unsigned char> answer);

}  // namespace console
