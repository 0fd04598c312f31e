// Fuzz target: the byte decoder and the key reader on arbitrary bytes, read as a device reads
// them, from a stream and from a keyboard (known as PuTTY or not). However the bytes are cut into
// reads (all at once, one at a time, in cuts of any size) the same keys come out, with the same
// lengths; every complete key takes at least one byte and no more than the buffer holds; no key
// stays undecided once the longest key's bytes are there; with nothing more to come every buffer
// is decided; and a key decided while more could come is the same key when nothing does. The key
// reader (bracketed pastes, CR LF, terminals' answers) gives the same keys however the bytes
// arrive. The first byte picks the cuts; the rest are the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "console/key_reader.hpp"
#include "console/keys.hpp"

namespace {

using console::ByteSource;
using console::DecodedKey;
using console::KnownTerminal;
using console::More;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key bytes: %s\n", what);
  std::abort();
}

// A reading of the bytes: where they come from, and the terminal a keyboard is known as.
struct Reading {
  ByteSource source;
  KnownTerminal terminal;
};

constexpr Reading kReadings[] = {
    {ByteSource::Stream, KnownTerminal::Other},
    {ByteSource::Keyboard, KnownTerminal::Other},
    {ByteSource::Keyboard, KnownTerminal::Putty},
};

using Keys = std::vector<std::tuple<console::Key, std::size_t, bool>>;

// Checks what every decoding must hold for a buffer of `size` bytes.
void check(const DecodedKey& key, std::size_t size, More more) {
  if (!key.complete) {
    if (more == More::None) fail("undecided with nothing more to come");
    if (size >= console::kLongestKey) fail("undecided past the longest key");
    return;
  }
  if (key.length > size) fail("a key longer than the buffer");
  if (key.key.code == console::KeyCode::EndOfInput) {
    if (size != 0 || more != More::None) fail("end of input while bytes remain or may come");
    if (key.answer) fail("the end of the input taken for an answer");
  } else if (key.length == 0) {
    fail("a key that takes no byte");
  }
}

DecodedKey decode(std::span<const std::uint8_t> bytes, More more, Reading reading) {
  return console::decode_key(bytes, more, reading.source, reading.terminal);
}

// The keys of `bytes` in one buffer: the reference reading.
Keys read_whole(std::span<const std::uint8_t> bytes, Reading reading) {
  Keys keys;
  std::size_t taken = 0;
  for (;;) {
    const std::span rest = bytes.subspan(taken);
    const DecodedKey may_follow = decode(rest, More::MayFollow, reading);
    check(may_follow, rest.size(), More::MayFollow);
    const DecodedKey key = decode(rest, More::None, reading);
    check(key, rest.size(), More::None);
    if (may_follow.complete && (may_follow.key != key.key || may_follow.length != key.length ||
                                may_follow.answer != key.answer)) {
      fail("the end of the input changed a decided key");
    }
    if (key.key.code == console::KeyCode::EndOfInput) return keys;
    keys.emplace_back(key.key, key.length, key.answer);
    taken += key.length;
  }
}

// The keys of `bytes` arriving in reads of the sizes `next_cut` gives. Each decoding sees a
// copy of exactly the bytes that have arrived and are not yet taken, so reading past them is
// caught.
template <typename Cut>
Keys read_in_cuts(std::span<const std::uint8_t> bytes, Reading reading, Cut next_cut) {
  Keys keys;
  std::size_t taken = 0;
  std::size_t arrived = 0;
  for (std::size_t steps = 0; steps <= 2 * bytes.size() + 2; ++steps) {
    const std::size_t size = arrived - taken;
    const More more = arrived == bytes.size() ? More::None : More::MayFollow;
    const auto copy = std::make_unique<std::uint8_t[]>(size);
    std::copy(bytes.begin() + static_cast<long>(taken), bytes.begin() + static_cast<long>(arrived),
              copy.get());
    const DecodedKey key = decode(std::span(copy.get(), size), more, reading);
    check(key, size, more);
    if (!key.complete) {
      arrived = std::min(arrived + next_cut(), bytes.size());
      continue;
    }
    if (key.key.code == console::KeyCode::EndOfInput) return keys;
    keys.emplace_back(key.key, key.length, key.answer);
    taken += key.length;
  }
  fail("the decoding does not end");
}

// The keys the key reader gives for `bytes` arriving in reads of the sizes `next_cut` gives, no
// time passing, up to the end of the input.
template <typename Cut>
std::vector<console::Key> reader_keys(std::span<const std::uint8_t> bytes, ByteSource source,
                                      Cut next_cut) {
  static console::KeyReader reader{ByteSource::Stream};
  reader = console::KeyReader(source);
  const console::KeyReader::Clock::time_point now{};
  std::vector<console::Key> keys;
  std::size_t arrived = 0;
  for (;;) {
    while (const std::optional<console::Key> key = reader.take_key(now)) {
      if (key->code == console::KeyCode::EndOfInput) return keys;
      keys.push_back(*key);
      if (keys.size() > bytes.size()) fail("the reader gives more keys than bytes");
    }
    if (arrived == bytes.size()) {
      if (reader.ended()) fail("the reader gives nothing after the end of the input");
      reader.input_ended();
      continue;
    }
    const std::span<unsigned char> room = reader.room();
    if (room.empty()) fail("no room while no key is decided");
    const std::size_t count = std::min({next_cut(), room.size(), bytes.size() - arrived});
    std::memcpy(room.data(), bytes.data() + arrived, count);
    reader.received(count, now);
    arrived += count;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t seed = data[0] | 0x100U;  // never zero
  std::uint32_t state = seed;
  const std::span bytes(data + 1, size - 1);
  const auto random_cut = [&state] {
    state ^= state << 13;  // xorshift32
    state ^= state >> 17;
    state ^= state << 5;
    return std::size_t{1} + state % 48;
  };
  const auto one = [] { return std::size_t{1}; };
  for (const Reading reading : kReadings) {
    const Keys whole = read_whole(bytes, reading);
    if (read_in_cuts(bytes, reading, one) != whole) fail("one byte at a time gives other keys");
    state = seed;
    if (read_in_cuts(bytes, reading, random_cut) != whole) fail("cut reads give other keys");
  }
  for (const ByteSource source : {ByteSource::Stream, ByteSource::Keyboard}) {
    const auto all = [&bytes] { return bytes.size() + 1; };
    const std::vector<console::Key> whole = reader_keys(bytes, source, all);
    if (reader_keys(bytes, source, one) != whole) fail("the reader's keys depend on the reads");
    state = seed;
    if (reader_keys(bytes, source, random_cut) != whole) {
      fail("the reader's keys depend on the reads");
    }
  }
  return 0;
}
