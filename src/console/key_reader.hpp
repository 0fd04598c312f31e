// The key reader: the one way from the bytes a device receives to the keys it delivers. A device
// reads its bytes into the reader's buffer as they arrive and asks it for keys, and for how long
// to wait for the rest of a key; the reader keeps the bytes not yet taken, decides an unfinished
// key once its rest is overdue (the escape delay) or the input has ended, pairs a CR LF where
// the bytes come from a stream, and reads a bracketed paste as the text it is. The keys are those
// of decode_key (keys.hpp), however the bytes are cut into reads.
//
// A bracketed paste (what a terminal sends for a paste once DECSET 2004 is on) is the text
// between ESC [ 2 0 0 ~ and ESC [ 2 0 1 ~. Inside it only characters and line ends are keys:
// each CR, LF or CR LF is one Enter, and every other control byte and escape sequence is dropped
// (a pasted Esc never clears the entry or begins a key); the markers themselves are no keys,
// also where one arrives split across reads. Bytes outside a paste are read as typed.
//
// A terminal's answers to requests (its device attributes, its default foreground colour) are no
// keys either: the reader drops them, keeps what they tell, and reads a keyboard's keys the way
// of the terminal that answered (KnownTerminal).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/keys.hpp"

namespace console {

// How long the rest of a key may take to arrive after its first bytes, for a keyboard: ESCDELAY
// in milliseconds, as ncurses reads it, where it is set to a number; 100 ms otherwise. Read from
// the environment once, the first time it is asked for.
std::chrono::milliseconds escape_delay();
// The delay a value of ESCDELAY asks for (null: unset).
std::chrono::milliseconds escape_delay_from(const char* text);

class KeyReader {
 public:
  using Clock = std::chrono::steady_clock;

  // Bytes the reader holds: more than the longest key, so a full buffer always decides a key.
  static constexpr std::size_t kCapacity = 4096;
  static_assert(kCapacity > kLongestKey);

  // From a keyboard the rest of a key that has begun is waited for at most the escape delay;
  // from a stream, until bytes come or the input ends, and a CR LF is one Enter.
  explicit KeyReader(ByteSource source);

  // Where the next bytes go: the free end of the buffer (empty while the buffer is full of keys
  // not yet taken). A device reads into it and then says how many bytes it put there.
  std::span<unsigned char> room();
  void received(std::size_t count, Clock::time_point now);
  // No byte will come again: what is left is decided as it stands, then EndOfInput comes for
  // ever.
  void input_ended();
  // The bytes received so far end a key: nothing more of it follows. A page that sees a lone
  // Esc as a key event of its own says so, and the Esc is taken at once instead of after the
  // escape delay.
  void key_ends();

  // The next key, taken, once the bytes decide it; nothing while they may still be the start of
  // a longer key whose rest is not overdue at `now`, or while there are none.
  std::optional<Key> take_key(Clock::time_point now);
  // After take_key gave nothing: how long to wait for more bytes before take_key decides
  // without them; nothing where only new bytes can decide (no bytes, or a stream).
  std::optional<std::chrono::milliseconds> rest_wait(Clock::time_point now) const;

  // Drops every key the bytes received decide now; the start of a key not yet whole stays, and
  // so does the end of the input.
  void discard_keys(Clock::time_point now);
  // Drops every byte received, whole keys or not (for a terminal whose own queue is flushed
  // with it). A paste it cuts into ends there: its end marker may have been dropped too.
  void clear();

  bool ended() const { return ended_; }
  bool in_paste() const { return in_paste_; }
  // How many bracketed pastes have begun: while in_paste, the number of the one going on.
  std::uint64_t pastes_begun() const { return pastes_begun_; }
  // The terminal that answered last, Other before any answer.
  KnownTerminal terminal() const { return terminal_; }
  // The default foreground colour the terminal last told, as it told it; empty before that.
  std::string_view foreground() const { return {foreground_.data(), foreground_length_}; }

 private:
  std::span<const unsigned char> pending() const;
  // Decodes the key at the front, deciding it without its rest where that is overdue or the
  // bytes were said to end a key.
  DecodedKey front_key(Clock::time_point now) const;
  // Takes the key the front gave; true when it is a key to deliver, false for bytes that are
  // none (a terminal's answer, a paste marker, a control byte or a sequence inside a paste).
  bool take(const DecodedKey& key);

  ByteSource source_;
  std::array<unsigned char, kCapacity> bytes_{};
  std::size_t begin_ = 0;    // the first byte not yet taken
  std::size_t end_ = 0;      // past the last byte received
  std::size_t key_end_ = 0;  // key_ends: the bytes before it end a key (0 or <= begin_: none)
  Clock::time_point last_received_{};  // when the newest byte arrived
  bool ended_ = false;
  bool after_carriage_return_ = false;  // a line feed that comes next belongs to a taken CR
  bool in_paste_ = false;               // between the markers of a bracketed paste
  std::uint64_t pastes_begun_ = 0;
  KnownTerminal terminal_ = KnownTerminal::Other;
  std::array<char, kSequenceLimit> foreground_{};
  std::size_t foreground_length_ = 0;
};

}  // namespace console
