// The key reader: bytes as they arrive to keys, for a keyboard (the escape delay, Alt) and for a
// stream (the end of the input decides, CR LF is one Enter); bracketed pastes; the page's word
// that a key ended; the discards; and a buffer that never runs out of room for a key.
#include "console/key_reader.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/key_names.hpp"

namespace console {
namespace {

using std::chrono::milliseconds;
using test_support::key_name;
using Clock = KeyReader::Clock;

const std::string kEsc = "\x1b";

// A reader with a clock the test moves by hand.
class Reader {
 public:
  explicit Reader(ByteSource source) : reader(source) {}

  void feed(const std::string& bytes) {
    const std::span<unsigned char> room = reader.room();
    ASSERT_LE(bytes.size(), room.size());
    std::memcpy(room.data(), bytes.data(), bytes.size());
    reader.received(bytes.size(), now);
  }
  void wait(milliseconds time) { now += time; }
  // The next key's name, or "none" while the bytes do not decide it.
  std::string next() {
    const std::optional<Key> key = reader.take_key(now);
    return key ? key_name(*key) : "none";
  }
  // Every key the bytes decide now.
  std::vector<std::string> keys() {
    std::vector<std::string> names;
    for (std::string name = next(); name != "none"; name = next()) {
      names.push_back(name);
      if (name == "EOF") break;
    }
    return names;
  }

  KeyReader reader;
  Clock::time_point now{};
};

using Keys = std::vector<std::string>;

// The same bytes from a keyboard and from a stream: Esc with a key behind it, CR LF, and what
// the end of the input decides.
TEST(KeyReader, KeyboardAndStreamReadTheSameBytesTheirWay) {
  struct Case {
    const char* label;
    std::string bytes;
    Keys keyboard;  // before any wait
    Keys stream;    // once the input has ended
  };
  const Case cases[] = {
      {"AltLetter", kEsc + "x1", {"Other", "1"}, {"Esc", "x", "1", "EOF"}},
      {"CrLf", "1\r\n2", {"1", "Enter", "Enter", "2"}, {"1", "Enter", "2", "EOF"}},
      {"LfCr", "\n\r", {"Enter", "Enter"}, {"Enter", "Enter", "EOF"}},
      {"Sequence", kEsc + "[1;5D" + kEsc + "OP", {"CtrlLeft", "F1"}, {"CtrlLeft", "F1", "EOF"}},
      {"UnfinishedAtTheEnd", "7" + kEsc + "[1;", {"7"}, {"7", "Other", "EOF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reader keyboard(ByteSource::Keyboard);
    keyboard.feed(c.bytes);
    EXPECT_EQ(keyboard.keys(), c.keyboard);
    Reader stream(ByteSource::Stream);
    stream.feed(c.bytes);
    stream.reader.input_ended();
    EXPECT_EQ(stream.keys(), c.stream);
  }
}

// A key that has begun waits for its rest the escape delay after its newest byte, and is then
// decided without it.
TEST(KeyReader, KeyboardWaitsTheEscapeDelayForTheRest) {
  const milliseconds delay = escape_delay();
  ASSERT_GT(delay.count(), 1);
  Reader keys(ByteSource::Keyboard);
  EXPECT_EQ(keys.reader.rest_wait(keys.now), std::nullopt);  // nothing has begun
  keys.feed(kEsc);
  EXPECT_EQ(keys.next(), "none");
  EXPECT_EQ(keys.reader.rest_wait(keys.now), delay);
  keys.wait(delay - milliseconds(1));
  EXPECT_EQ(keys.next(), "none");
  EXPECT_EQ(keys.reader.rest_wait(keys.now), milliseconds(1));
  // A byte that continues the key starts the wait again.
  keys.feed("[");
  keys.wait(delay - milliseconds(1));
  EXPECT_EQ(keys.next(), "none");
  keys.wait(milliseconds(1));
  EXPECT_EQ(keys.reader.rest_wait(keys.now), milliseconds(0));
  EXPECT_EQ(keys.next(), "Other");
  keys.feed(kEsc);
  keys.wait(delay * 5);
  EXPECT_EQ(keys.reader.rest_wait(keys.now), milliseconds(0));
  EXPECT_EQ(keys.keys(), Keys({"Esc"}));
}

// Only new bytes or the end of the input decide a stream's key, however long they take.
TEST(KeyReader, StreamWaitsForBytesNotForTime) {
  Reader keys(ByteSource::Stream);
  keys.feed(kEsc);
  keys.wait(std::chrono::hours(1));
  EXPECT_EQ(keys.next(), "none");
  EXPECT_EQ(keys.reader.rest_wait(keys.now), std::nullopt);
  keys.feed("[");
  EXPECT_EQ(keys.next(), "none");
  keys.feed("D");
  EXPECT_EQ(keys.keys(), Keys({"Left"}));
  keys.feed("\r");
  EXPECT_EQ(keys.keys(), Keys({"Enter"}));
  // The line feed that comes next, in a later read, is the CR's; nothing is a key meanwhile.
  keys.feed("\n");
  EXPECT_EQ(keys.next(), "none");
  keys.feed("\n");
  EXPECT_EQ(keys.keys(), Keys({"Enter"}));
  keys.reader.input_ended();
  EXPECT_EQ(keys.keys(), Keys({"EOF"}));
  EXPECT_EQ(keys.keys(), Keys({"EOF"}));  // for ever after
}

TEST(KeyReader, StreamEndingRightAfterCarriageReturn) {
  Reader keys(ByteSource::Stream);
  keys.feed("5\r");
  EXPECT_EQ(keys.keys(), Keys({"5", "Enter"}));
  keys.reader.input_ended();
  EXPECT_EQ(keys.keys(), Keys({"EOF"}));
}

// The page's word that its bytes so far end a key: what they hold is decided at once, and bytes
// that come later start keys of their own.
TEST(KeyReader, KeyEndsDecidesAtOnce) {
  struct Case {
    const char* label;
    std::string before;  // received, then key_ends
    std::string after;   // received next
    Keys keys;           // at once, with no wait
  };
  const Case cases[] = {
      {"LoneEsc", kEsc, "", {"Esc"}},
      {"EscThenATypedKey", kEsc, "x", {"Esc", "x"}},
      {"EscThenASequence", kEsc, kEsc + "[D", {"Esc", "Left"}},
      {"SequenceCutShort", kEsc + "[1;", "5D", {"Other", "5", "D"}},
      {"AfterWholeKeys", "12" + kEsc, "3", {"1", "2", "Esc", "3"}},
      {"NothingUnfinished", "12", kEsc, {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reader keys(ByteSource::Keyboard);
    keys.feed(c.before);
    keys.reader.key_ends();
    keys.feed(c.after);
    EXPECT_EQ(keys.keys(), c.keys);
  }
}

// The mark stays where it was put while the buffer moves its bytes to make room.
TEST(KeyReader, KeyEndsSurvivesMakingRoom) {
  Reader keys(ByteSource::Keyboard);
  keys.feed("123" + kEsc);
  keys.reader.key_ends();
  EXPECT_EQ(keys.next(), "1");
  keys.feed("4");  // room() first moves "23" and the Esc to the front
  EXPECT_EQ(keys.keys(), Keys({"2", "3", "Esc", "4"}));
  keys.feed(kEsc);
  EXPECT_EQ(keys.next(), "none");  // the mark is spent
}

TEST(KeyReader, DiscardKeepsAnUnfinishedKeyClearKeepsNothing) {
  Reader keys(ByteSource::Keyboard);
  keys.feed("ab" + kEsc + "[1;");
  keys.reader.discard_keys(keys.now);
  keys.feed("5C");
  EXPECT_EQ(keys.keys(), Keys({"CtrlRight"}));
  keys.feed("ab" + kEsc + "[1;");
  keys.reader.clear();
  keys.feed("5C");
  EXPECT_EQ(keys.keys(), Keys({"5", "C"}));

  Reader stream(ByteSource::Stream);
  stream.feed("x\r");
  stream.reader.input_ended();
  stream.reader.discard_keys(stream.now);
  EXPECT_EQ(stream.keys(), Keys({"EOF"}));
}

// A buffer full of keys not yet taken has no room; each key taken makes room for one more byte,
// and a key that straddles the refills comes out whole.
TEST(KeyReader, RoomFollowsWhatIsTaken) {
  Reader keys(ByteSource::Stream);
  EXPECT_EQ(keys.reader.room().size(), KeyReader::kCapacity);
  keys.feed(std::string(KeyReader::kCapacity - 2, 'a') + "\xe2\x82");
  EXPECT_TRUE(keys.reader.room().empty());
  EXPECT_EQ(keys.next(), "a");
  EXPECT_EQ(keys.reader.room().size(), 1U);
  keys.feed("\xac");
  const Keys taken = keys.keys();
  ASSERT_EQ(taken.size(), KeyReader::kCapacity - 2);
  EXPECT_EQ(taken.back(), "U+8364");
  EXPECT_EQ(std::count(taken.begin(), taken.end(), "a"), KeyReader::kCapacity - 3);
}

// The keys of `bytes` from `source`, arriving `cut` bytes at a time with no time passing, up to
// the end of the input (a stream's EndOfInput left out).
Keys keys_in_cuts(ByteSource source, const std::string& bytes, std::size_t cut) {
  Reader reader(source);
  Keys keys;
  for (std::size_t at = 0; at < bytes.size(); at += cut) {
    reader.feed(bytes.substr(at, cut));
    const Keys now = reader.keys();
    keys.insert(keys.end(), now.begin(), now.end());
  }
  reader.reader.input_ended();
  const Keys rest = reader.keys();
  keys.insert(keys.end(), rest.begin(), rest.end());
  if (!keys.empty() && keys.back() == "EOF") keys.pop_back();
  return keys;
}

// However the bytes are cut into reads, the same keys come out, for either source.
TEST(KeyReader, CutsDoNotChangeTheKeys) {
  const std::string bytes = "1" + kEsc + "[1;5D\r\n" + kEsc + "Ow\xc3\xa9" + kEsc + kEsc + "[3~" +
                            kEsc + "[[A\r\r\n\n" + kEsc + "x";
  for (const ByteSource source : {ByteSource::Keyboard, ByteSource::Stream}) {
    const Keys whole = keys_in_cuts(source, bytes, bytes.size());
    ASSERT_FALSE(whole.empty());
    for (const std::size_t cut : {1U, 2U, 5U}) {
      SCOPED_TRACE(::testing::Message()
                   << "cut " << cut << ", stream " << (source == ByteSource::Stream));
      EXPECT_EQ(keys_in_cuts(source, bytes, cut), whole);
    }
  }
}

// ---- bracketed paste ----------------------------------------------------------------------

const std::string kStart = kEsc + "[200~";
const std::string kEnd = kEsc + "[201~";

struct PasteCase {
  const char* label;
  std::string bytes;
  Keys keys;  // the same from a keyboard and a stream, however the bytes are cut
};

void PrintTo(const PasteCase& c, std::ostream* os) {
  *os << c.label;
}

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, IsReadAsItsText) {
  for (const ByteSource source : {ByteSource::Keyboard, ByteSource::Stream}) {
    for (std::size_t cut = 1; cut <= GetParam().bytes.size(); ++cut) {
      SCOPED_TRACE(::testing::Message()
                   << "cut " << cut << ", stream " << (source == ByteSource::Stream));
      EXPECT_EQ(keys_in_cuts(source, GetParam().bytes, cut), GetParam().keys);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    KeyReader, Paste,
    ::testing::Values(
        // A Windows clipboard's lines at x's prompt: three entries and the answer, once each.
        PasteCase{"CrLfLines",
                  kStart + "5\r\n3\r\n13\r\n" + kEnd,
                  {"5", "Enter", "3", "Enter", "1", "3", "Enter"}},
        PasteCase{"EveryLineEnd",
                  kStart + "1\r2\n3\r\n4\n\r5\r\r\n6" + kEnd,
                  {"1", "Enter", "2", "Enter", "3", "Enter", "4", "Enter", "Enter", "5", "Enter",
                   "Enter", "6"}},
        PasteCase{"EscapesDropped",
                  kStart + "1" + kEsc + "2" + kEsc + "[D3" + kEsc + "Op4" + kEsc + "[31m5" + kEsc +
                      kEsc + "6" + kEsc + "OM" + kEnd,
                  {"1", "2", "3", "4", "5", "6"}},
        PasteCase{"ControlBytesDropped",
                  kStart + "1\t2\x03\x1a\x0c\x15\x7f\b3" + std::string(1, '\0') + "4" + kEnd,
                  {"1", "2", "3", "4"}},
        PasteCase{"C1ControlsDropped",
                  kStart +
                      "1\xc2\x85\xc2\x9b"
                      "2" +
                      kEnd,
                  {"1", "2"}},
        PasteCase{"CharactersKept",
                  kStart + "\xc3\xa9\xe2\x82\xac \xc2\xa0" + kEnd,
                  {"U+233", "U+8364", " ", "U+160"}},
        PasteCase{"NotUtf8IsRefused",
                  kStart +
                      "1\xf9"
                      "2" +
                      kEnd,
                  {"1", "Other", "2"}},
        PasteCase{"KeysAroundItAsTyped",
                  kEsc + "[D" + kStart + "\t" + kEnd + "\t" + kEsc + "[3~",
                  {"Left", "Tab", "Del"}},
        PasteCase{"CrJustBeforeTheEnd", kStart + "5\r" + kEnd + "\n", {"5", "Enter", "Enter"}},
        PasteCase{"Empty", "1" + kStart + kEnd + "2", {"1", "2"}},
        PasteCase{"StrayEndMarker", kEnd + "7", {"7"}},
        PasteCase{"TwoPastes",
                  kStart + "1\r" + kEnd + kStart + "\n2" + kEnd,
                  {"1", "Enter", "Enter", "2"}},
        PasteCase{"MarkerInsideAPaste", kStart + "1" + kStart + "2" + kEnd + "3", {"1", "2", "3"}},
        // The input ends before the paste does: what came of it counts.
        PasteCase{"CutOffByTheEnd", kStart + "12" + kEsc + "[20", {"1", "2"}}),
    [](const ::testing::TestParamInfo<PasteCase>& param_info) {
      return std::string(param_info.param.label);
    });

// Each key says whether it came in a paste and in which: the number of pastes begun so far
// while in one, so that two pastes in a row are told apart though no key comes between them.
// A start marker inside a paste begins none.
TEST(KeyReader, KeysTellThePasteTheyCameIn) {
  const std::string bytes = "1" + kStart + "23" + kEnd + "4" + kStart + "5" + kEnd + kStart + "6" +
                            kEnd + kStart + "7" + kStart + "8" + kEnd + "9";
  // Each key's name, and the paste it came in (0: typed).
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"1", 0}, {"2", 1}, {"3", 1}, {"4", 0}, {"5", 2}, {"6", 3}, {"7", 4}, {"8", 4}, {"9", 0}};
  for (std::size_t cut = 1; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(::testing::Message() << "cut " << cut);
    Reader keys(ByteSource::Keyboard);
    std::vector<std::pair<std::string, std::uint64_t>> taken;
    for (std::size_t at = 0; at < bytes.size(); at += cut) {
      keys.feed(bytes.substr(at, cut));
      for (std::string name = keys.next(); name != "none"; name = keys.next())
        taken.emplace_back(name, keys.reader.in_paste() ? keys.reader.pastes_begun() : 0);
    }
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(keys.reader.pastes_begun(), 4U);
  }
}

// Alt with a key is one key when typed, and an Esc and a character when pasted.
TEST(KeyReader, PastedEscIsNoAlt) {
  Reader keys(ByteSource::Keyboard);
  keys.feed(kEsc + "x" + kStart + kEsc + "x" + kEnd);
  EXPECT_EQ(keys.keys(), Keys({"Other", "x"}));
}

// Inside a paste a key's rest is waited for as long as it takes: the terminal sends the paste
// whole, the end marker last, so no part of a marker is ever taken for keys.
TEST(KeyReader, PasteWaitsForItsBytesNotForTheDelay) {
  Reader keys(ByteSource::Keyboard);
  keys.feed(kStart + "1" + kEsc + "[20");
  EXPECT_EQ(keys.keys(), Keys({"1"}));
  EXPECT_TRUE(keys.reader.in_paste());
  EXPECT_EQ(keys.reader.rest_wait(keys.now), std::nullopt);
  keys.wait(std::chrono::seconds(10));
  EXPECT_EQ(keys.next(), "none");
  keys.feed("1~2\r");
  EXPECT_EQ(keys.keys(), Keys({"2", "Enter"}));
  EXPECT_FALSE(keys.reader.in_paste());
  // Outside it again, a lone Esc is decided by the delay.
  keys.feed(kEsc);
  keys.wait(escape_delay());
  EXPECT_EQ(keys.keys(), Keys({"Esc"}));
}

// A CR at the end of what has arrived of a paste waits for the next byte, which may be its LF.
TEST(KeyReader, PastedCarriageReturnWaitsForItsLineFeed) {
  Reader keys(ByteSource::Keyboard);
  keys.feed(kStart + "5\r");
  EXPECT_EQ(keys.keys(), Keys({"5", "Enter"}));
  keys.wait(std::chrono::seconds(1));
  keys.feed("\n3" + kEnd);
  EXPECT_EQ(keys.keys(), Keys({"3"}));
}

// A clear (the break stop's) may drop a paste's end marker: the paste ends with it.
TEST(KeyReader, ClearEndsAPaste) {
  Reader keys(ByteSource::Keyboard);
  keys.feed(kStart + "12");
  EXPECT_EQ(keys.keys(), Keys({"1", "2"}));
  keys.reader.clear();
  EXPECT_FALSE(keys.reader.in_paste());
  keys.feed("\x03");
  EXPECT_EQ(keys.keys(), Keys({"^C"}));
}

// A terminal's answers are no keys: the reader keeps what they tell. PuTTY's answer makes its
// Ctrl+Left (ESC O D) Ctrl+Left from then on; a later answer from another terminal ends that. A
// colour answer tells the default foreground.
TEST(KeyReader, AnswersTellTheTerminalAndItsForeground) {
  Reader keys(ByteSource::Keyboard);
  EXPECT_EQ(keys.reader.terminal(), KnownTerminal::Other);
  keys.feed(kEsc + "OD" + kEsc + "[>0;136;0c" + kEsc + "OD" + kEsc + "[D");
  EXPECT_EQ(keys.keys(), Keys({"Left", "CtrlLeft", "Left"}));
  EXPECT_EQ(keys.reader.terminal(), KnownTerminal::Putty);
  keys.feed(kEsc + "]10;rgb:0000/0000/0000" + kEsc + "\\5");
  EXPECT_EQ(keys.keys(), Keys({"5"}));
  EXPECT_EQ(keys.reader.foreground(), "rgb:0000/0000/0000");
  EXPECT_EQ(keys.reader.terminal(), KnownTerminal::Putty);  // a colour tells no terminal
  keys.feed(kEsc + "[>41;379;0c" + kEsc + "OD");
  EXPECT_EQ(keys.keys(), Keys({"Left"}));
  EXPECT_EQ(keys.reader.foreground(), "rgb:0000/0000/0000");
  // A pipe reads no terminal's ways, but drops answers all the same.
  Reader stream(ByteSource::Stream);
  stream.feed(kEsc + "[>0;136;0c" + kEsc + "OD");
  EXPECT_EQ(stream.keys(), Keys({"Left"}));
}

TEST(KeyReader, EscapeDelayFromTheVariable) {
  struct Case {
    const char* text;
    int milliseconds;
  };
  const Case cases[] = {
      {nullptr, 100}, {"", 100},  {"25", 25},    {"0", 0},    {"1000", 1000},
      {"-1", 100},    {"x", 100}, {"25ms", 100}, {" 25", 25}, {"99999999999", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "unset" : c.text);
    EXPECT_EQ(escape_delay_from(c.text).count(), c.milliseconds);
  }
}

}  // namespace
}  // namespace console
