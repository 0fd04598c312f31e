// Fuzz target: the byte decoder on arbitrary bytes, read as a device reads them. However the
// bytes are cut into reads (all at once, one at a time, in cuts of any size) the same keys come
// out, with the same lengths; every complete key takes at least one byte and no more than the
// buffer holds; no key stays undecided once the longest key's bytes are there; with nothing more
// to come every buffer is decided; and a key decided while more could come is the same key when
// nothing does. The first byte picks the cuts; the rest are the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "console/keys.hpp"

namespace {

using console::DecodedKey;
using console::EscapeThenKey;
using console::More;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key bytes: %s\n", what);
  std::abort();
}

using Keys = std::vector<std::pair<console::Key, std::size_t>>;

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
  } else if (key.length == 0) {
    fail("a key that takes no byte");
  }
}

// The keys of `bytes` in one buffer: the reference reading.
Keys read_whole(std::span<const std::uint8_t> bytes, EscapeThenKey escape) {
  Keys keys;
  std::size_t taken = 0;
  for (;;) {
    const std::span rest = bytes.subspan(taken);
    const DecodedKey may_follow = console::decode_key(rest, More::MayFollow, escape);
    check(may_follow, rest.size(), More::MayFollow);
    const DecodedKey key = console::decode_key(rest, More::None, escape);
    check(key, rest.size(), More::None);
    if (may_follow.complete && (may_follow.key != key.key || may_follow.length != key.length)) {
      fail("the end of the input changed a decided key");
    }
    if (key.key.code == console::KeyCode::EndOfInput) return keys;
    keys.emplace_back(key.key, key.length);
    taken += key.length;
  }
}

// The keys of `bytes` arriving in reads of the sizes `next_cut` gives. Each decoding sees a
// copy of exactly the bytes that have arrived and are not yet taken, so reading past them is
// caught.
template <typename Cut>
Keys read_in_cuts(std::span<const std::uint8_t> bytes, EscapeThenKey escape, Cut next_cut) {
  Keys keys;
  std::size_t taken = 0;
  std::size_t arrived = 0;
  for (std::size_t steps = 0; steps <= 2 * bytes.size() + 2; ++steps) {
    const std::size_t size = arrived - taken;
    const More more = arrived == bytes.size() ? More::None : More::MayFollow;
    const auto copy = std::make_unique<std::uint8_t[]>(size);
    std::copy(bytes.begin() + static_cast<long>(taken), bytes.begin() + static_cast<long>(arrived),
              copy.get());
    const DecodedKey key = console::decode_key(std::span(copy.get(), size), more, escape);
    check(key, size, more);
    if (!key.complete) {
      arrived = std::min(arrived + next_cut(), bytes.size());
      continue;
    }
    if (key.key.code == console::KeyCode::EndOfInput) return keys;
    keys.emplace_back(key.key, key.length);
    taken += key.length;
  }
  fail("the decoding does not end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t state = data[0] | 0x100U;  // never zero
  const std::span bytes(data + 1, size - 1);
  for (const EscapeThenKey escape : {EscapeThenKey::TwoKeys, EscapeThenKey::AltCombination}) {
    const Keys whole = read_whole(bytes, escape);
    if (read_in_cuts(bytes, escape, [] { return std::size_t{1}; }) != whole) {
      fail("one byte at a time gives other keys");
    }
    const auto random_cut = [&state] {
      state ^= state << 13;  // xorshift32
      state ^= state >> 17;
      state ^= state << 5;
      return std::size_t{1} + state % 48;
    };
    if (read_in_cuts(bytes, escape, random_cut) != whole) fail("cut reads give other keys");
  }
  return 0;
}
