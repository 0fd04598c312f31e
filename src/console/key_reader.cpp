// The key reader: the buffer of bytes not yet taken, the escape delay that decides an
// unfinished key from a keyboard, the CR LF of a stream taken as one Enter, and the text of a
// bracketed paste.
#include "console/key_reader.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace console {
namespace {

// Long enough for a slow or jittery remote link, short enough that Esc does not feel late.
constexpr std::chrono::milliseconds kDefaultEscapeDelay{100};

// The markers around a bracketed paste (xterm's, which every terminal with the mode sends).
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

bool is(std::span<const unsigned char> bytes, std::string_view marker) {
  return bytes.size() == marker.size() &&
         std::memcmp(bytes.data(), marker.data(), bytes.size()) == 0;
}

// What of a paste is text: the characters, but for the C1 controls, and the line ends. Keys
// from escape sequences (a pasted Esc, the keypad's forms) and the other control bytes are not.
bool pasted_text(std::span<const unsigned char> bytes, const Key& key) {
  const unsigned char first = bytes.front();
  if (first == '\r' || first == '\n') return true;
  if (first < 0x20 || first == 0x7F) return false;
  if (key.code != KeyCode::Character) return key.code == KeyCode::Other;  // not UTF-8: refused
  return key.character < 0x80 || key.character > 0x9F;
}

}  // namespace

// ESCDELAY as ncurses reads it: a whole number of milliseconds; the default where it is unset,
// empty or no such number.
std::chrono::milliseconds escape_delay_from(const char* text) {
  if (text == nullptr || *text == '\0') return kDefaultEscapeDelay;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value < 0 || value > INT_MAX) return kDefaultEscapeDelay;
  return std::chrono::milliseconds(value);
}

std::chrono::milliseconds escape_delay() {
  static const std::chrono::milliseconds delay = escape_delay_from(std::getenv("ESCDELAY"));
  return delay;
}

KeyReader::KeyReader(ByteSource source) : source_(source) {}

std::span<unsigned char> KeyReader::room() {
  // The bytes not yet taken (an unfinished key, or keys the device has not asked for yet) move
  // to the front.
  if (begin_ > 0) {
    std::memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
    key_end_ = key_end_ > begin_ ? key_end_ - begin_ : 0;
    end_ -= begin_;
    begin_ = 0;
  }
  return std::span(bytes_).subspan(end_);
}

void KeyReader::received(std::size_t count, Clock::time_point now) {
  assert(count <= bytes_.size() - end_);
  if (count == 0) return;
  end_ += count;
  last_received_ = now;
}

void KeyReader::input_ended() {
  ended_ = true;
}

void KeyReader::key_ends() {
  key_end_ = end_;
}

std::span<const unsigned char> KeyReader::pending() const {
  return std::span(bytes_).subspan(begin_, end_ - begin_);
}

DecodedKey KeyReader::front_key(Clock::time_point now) const {
  const std::span<const unsigned char> bytes = pending();
  // A paste is written, not typed: an Esc there is a byte of its own (and dropped), never Alt.
  const ByteSource source = in_paste_ ? ByteSource::Stream : source_;
  // Where the bytes were said to end a key, those before the mark are all there is of it.
  if (key_end_ > begin_) {
    return decode_key(bytes.first(key_end_ - begin_), More::None, source, terminal_);
  }
  const DecodedKey key =
      decode_key(bytes, ended_ ? More::None : More::MayFollow, source, terminal_);
  if (key.complete || bytes.empty()) return key;
  // The terminal sends a paste whole, its end marker last: there only bytes decide.
  if (source == ByteSource::Keyboard && now >= last_received_ + escape_delay()) {
    return decode_key(bytes, More::None, source, terminal_);
  }
  return key;
}

std::optional<Key> KeyReader::take_key(Clock::time_point now) {
  for (;;) {
    if (after_carriage_return_) {
      // Only the next byte tells whether the CR was the first half of a CR LF.
      if (begin_ == end_ && !ended_) return std::nullopt;
      after_carriage_return_ = false;
      if (begin_ < end_ && bytes_[begin_] == '\n') ++begin_;
    }
    const DecodedKey key = front_key(now);
    if (!key.complete) return std::nullopt;
    if (take(key)) return key.key;
  }
}

bool KeyReader::take(const DecodedKey& key) {
  const std::span<const unsigned char> bytes = pending().first(key.length);
  begin_ += key.length;
  if (is(bytes, kPasteStart) || is(bytes, kPasteEnd)) {
    if (is(bytes, kPasteStart) && !in_paste_) ++pastes_begun_;
    in_paste_ = is(bytes, kPasteStart);
    after_carriage_return_ = false;
    return false;
  }
  if (key.key.code == KeyCode::EndOfInput) return true;
  if (key.answer) {
    // Device attributes (ESC [ ... c) tell the terminal; a colour (ESC ] ...) may be its
    // foreground.
    if (bytes[1] == '[') terminal_ = terminal_of_answer(bytes);
    const std::string_view colour = foreground_of_answer(bytes);
    if (!colour.empty()) {
      foreground_length_ = std::min(colour.size(), foreground_.size());
      std::memcpy(foreground_.data(), colour.data(), foreground_length_);
    }
    return false;
  }
  if (in_paste_ && !pasted_text(bytes, key.key)) return false;
  // A CR LF is one Enter in a stream, and in a paste from anywhere.
  after_carriage_return_ = (in_paste_ || source_ == ByteSource::Stream) && key.carriage_return;
  return true;
}

std::optional<std::chrono::milliseconds> KeyReader::rest_wait(Clock::time_point now) const {
  if (source_ != ByteSource::Keyboard || in_paste_ || begin_ == end_ || ended_) return std::nullopt;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(last_received_ + escape_delay() - now);
  return left.count() < 0 ? std::chrono::milliseconds(0) : left;
}

void KeyReader::discard_keys(Clock::time_point now) {
  while (const std::optional<Key> key = take_key(now)) {
    if (key->code == KeyCode::EndOfInput) return;
  }
}

void KeyReader::clear() {
  begin_ = 0;
  end_ = 0;
  key_end_ = 0;
  in_paste_ = false;
  after_carriage_return_ = false;
}

}  // namespace console
