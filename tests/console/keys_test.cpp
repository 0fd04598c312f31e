// The byte decoder: the keys of every terminal family whatever TERM says, control codes, UTF-8
// and what is not UTF-8, unknown and broken sequences; and the same keys however the bytes are
// cut into reads.
#include "console/keys.hpp"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/key_names.hpp"
#include "terminal_keys.hpp"

namespace console {
namespace {

using test_support::key_name;

std::span<const unsigned char> span_of(const std::string& bytes, std::size_t begin = 0,
                                       std::size_t end = std::string::npos) {
  end = std::min(end, bytes.size());
  return {reinterpret_cast<const unsigned char*>(bytes.data()) + begin, end - begin};
}

// The keys of `bytes` as a device reads them when they arrive `chunk` bytes at a time (0: all
// at once), up to and including EndOfInput.
std::vector<std::string> decode_all(const std::string& bytes, ByteSource source,
                                    std::size_t chunk = 0) {
  std::vector<std::string> keys;
  std::size_t taken = 0;
  std::size_t arrived = chunk == 0 ? bytes.size() : std::min(chunk, bytes.size());
  while (keys.size() <= bytes.size()) {
    const More more = arrived == bytes.size() ? More::None : More::MayFollow;
    const DecodedKey key = decode_key(span_of(bytes, taken, arrived), more, source);
    if (!key.complete) {
      arrived = std::min(arrived + chunk, bytes.size());
      continue;
    }
    keys.push_back(key_name(key.key));
    if (key.key.code == console::KeyCode::EndOfInput) break;
    taken += key.length;
  }
  return keys;
}

struct KeyCase {
  const char* family;
  const char* label;
  std::string bytes;
  std::vector<std::string> keys;  // EndOfInput follows them
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.family << ": " << c.label;
}

// Whole, one byte at a time, and in threes, with either reading of Esc and a key.
void expect_keys(const std::string& bytes, std::vector<std::string> expected,
                 std::initializer_list<ByteSource> sources) {
  expected.emplace_back("EOF");
  for (const ByteSource source : sources) {
    SCOPED_TRACE(source == ByteSource::Stream ? "Esc and a key are two" : "Alt");
    for (const std::size_t chunk : {0U, 1U, 3U}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk));
      EXPECT_EQ(decode_all(bytes, source, chunk), expected);
    }
  }
}

class TerminalBytes : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalBytes, DecodeToTheKeys) {
  expect_keys(GetParam().bytes, GetParam().keys, {ByteSource::Stream, ByteSource::Keyboard});
}

// The family's letters and digits, then the label.
std::string case_name(const ::testing::TestParamInfo<KeyCase>& info) {
  std::string name;
  for (const char c : std::string(info.param.family))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name + "_" + info.param.label;
}

const std::string kEsc = "\x1b";

// Escape sequences, by the terminal family that sends them.
INSTANTIATE_TEST_SUITE_P(
    Families, TerminalBytes,
    ::testing::Values(
        KeyCase{"xterm normal cursor mode",
                "CursorKeys",
                kEsc + "[A" + kEsc + "[B" + kEsc + "[C" + kEsc + "[D" + kEsc + "[H" + kEsc + "[F",
                {"Other", "Other", "Right", "Left", "Home", "End"}},
        KeyCase{"xterm application cursor mode",
                "CursorKeys",
                kEsc + "OA" + kEsc + "OB" + kEsc + "OC" + kEsc + "OD" + kEsc + "OH" + kEsc + "OF",
                {"Other", "Other", "Right", "Left", "Home", "End"}},
        KeyCase{
            "VT220, PuTTY, screen, tmux",
            "TildeKeys",
            kEsc + "[1~" + kEsc + "[2~" + kEsc + "[3~" + kEsc + "[4~" + kEsc + "[5~" + kEsc + "[6~",
            {"Home", "Ins", "Del", "End", "Other", "Other"}},
        KeyCase{"VT220, PuTTY, screen, tmux",
                "FunctionKeys",
                kEsc + "[11~" + kEsc + "[12~" + kEsc + "[13~" + kEsc + "[14~" + kEsc + "[15~" +
                    kEsc + "[17~" + kEsc + "[18~" + kEsc + "[19~" + kEsc + "[20~" + kEsc + "[21~" +
                    kEsc + "[23~" + kEsc + "[24~",
                {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}},
        KeyCase{"VT220, PuTTY, screen, tmux",
                "ShiftedFunctionKeysBeyondF12",
                kEsc + "[25~" + kEsc + "[26~" + kEsc + "[28~" + kEsc + "[29~" + kEsc + "[31~" +
                    kEsc + "[34~",
                {"Other", "Other", "Other", "Other", "Other", "Other"}},
        KeyCase{"rxvt", "HomeEnd", kEsc + "[7~" + kEsc + "[8~", {"Home", "End"}},
        KeyCase{"rxvt",
                "CtrlCursorKeys",
                kEsc + "Od" + kEsc + "Oc" + kEsc + "Oa" + kEsc + "Ob",
                {"CtrlLeft", "CtrlRight", "Other", "Other"}},
        KeyCase{"rxvt",
                "ShiftCursorKeys",
                kEsc + "[a" + kEsc + "[b" + kEsc + "[c" + kEsc + "[d",
                {"Other", "Other", "Other", "Other"}},
        KeyCase{"rxvt",
                "CtrlForms",
                kEsc + "[8^" + kEsc + "[7^" + kEsc + "[3^" + kEsc + "[11^",
                {"CtrlEnd", "Other", "Other", "F1"}},
        KeyCase{"rxvt",
                "ShiftAndCtrlShiftForms",
                kEsc + "[7$" + kEsc + "[8$" + kEsc + "[2$" + kEsc + "[8@" + kEsc + "[23$" + kEsc +
                    "[24$x",
                {"Other", "Other", "Other", "Other", "F11", "F12", "x"}},
        KeyCase{"Linux console",
                "FunctionKeys",
                kEsc + "[[A" + kEsc + "[[B" + kEsc + "[[C" + kEsc + "[[D" + kEsc + "[[E",
                {"F1", "F2", "F3", "F4", "F5"}},
        // Whatever follows the prefix as a final byte belongs to the one unknown key.
        KeyCase{"Linux console",
                "UnknownAfterPrefix",
                kEsc + "[[x" + kEsc + "[[1",
                {"Other", "Other", "1"}},
        KeyCase{"SS3",
                "FunctionKeys",
                kEsc + "OP" + kEsc + "OQ" + kEsc + "OR" + kEsc + "OS",
                {"F1", "F2", "F3", "F4"}},
        KeyCase{"xterm modifiers",
                "CtrlCursorKeys",
                kEsc + "[1;5D" + kEsc + "[1;5C" + kEsc + "[1;5F" + kEsc + "[4;5~" + kEsc + "[8;5~",
                {"CtrlLeft", "CtrlRight", "CtrlEnd", "CtrlEnd", "CtrlEnd"}},
        KeyCase{
            "xterm modifiers",
            "SingleFieldForms",
            kEsc + "[5D" + kEsc + "[5C" + kEsc + "[5F" + kEsc + "O5D" + kEsc + "O5C" + kEsc + "[1D",
            {"CtrlLeft", "CtrlRight", "CtrlEnd", "CtrlLeft", "CtrlRight", "Left"}},
        KeyCase{"xterm modifiers",
                "OtherCombinationsAreOther",
                kEsc + "[1;2D" + kEsc + "[1;3C" + kEsc + "[3;5~" + kEsc + "[1;5H" + kEsc + "[1;5A" +
                    kEsc + "[1;6D" + kEsc + "[2;5~",
                {"Other", "Other", "Other", "Other", "Other", "Other", "Other"}},
        KeyCase{"xterm modifiers",
                "FunctionKeysStayFunctionKeys",
                kEsc + "[1;5P" + kEsc + "[1;2Q" + kEsc + "[15;2~" + kEsc + "[24;5~",
                {"F1", "F2", "F5", "F12"}},
        // st sends these while keypad-transmit mode is off, the application forms (ESC [ 3 ~,
        // ESC [ 2 ~, ESC [ 1 ; 5 F) while it is on.
        KeyCase{"st",
                "EditingKeysOutsideKeypadMode",
                kEsc + "[P" + kEsc + "[4h" + kEsc + "[J" + kEsc + "[H" + kEsc + "[4~",
                {"Del", "Ins", "CtrlEnd", "Home", "End"}},
        KeyCase{"st",
                "ModifiedEditingKeysOutsideKeypadMode",
                kEsc + "[M" + kEsc + "[2K" + kEsc + "[L" + kEsc + "[4l" + kEsc + "[K" + kEsc +
                    "[2J" + kEsc + "[E" + kEsc + "[Z",
                {"Other", "Other", "Other", "Other", "Other", "Other", "Other", "Other"}},
        KeyCase{"st",
                "EditingKeysInKeypadMode",
                kEsc + "[3~" + kEsc + "[2~" + kEsc + "[1;5F" + kEsc + "[1~" + kEsc + "[3;5~" +
                    kEsc + "[2;2~",
                {"Del", "Ins", "CtrlEnd", "Home", "Other", "Other"}},
        KeyCase{"st",
                "OnlyTheBareFormsAreEditingKeys",
                kEsc + "[1;2P" + kEsc + "OP" + kEsc + "[2J" + kEsc + "[3h" + kEsc + "[?4h",
                {"F1", "F1", "Other", "Other", "Other"}},
        KeyCase{"keypad application mode",
                "Digits",
                kEsc + "Op" + kEsc + "Oq" + kEsc + "Or" + kEsc + "Os" + kEsc + "Ot" + kEsc + "Ou" +
                    kEsc + "Ov" + kEsc + "Ow" + kEsc + "Ox" + kEsc + "Oy",
                {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        KeyCase{"keypad application mode",
                "PointOperatorsEnter",
                kEsc + "On" + kEsc + "Oj" + kEsc + "Ok" + kEsc + "Ol" + kEsc + "Om" + kEsc + "Oo" +
                    kEsc + "OX" + kEsc + "OM",
                {".", "*", "+", ",", "-", "/", "=", "Enter"}},
        // Unknown sequences are one key each, whatever their length, and nothing after them is
        // lost.
        KeyCase{"unknown",
                "WholeSequences",
                kEsc + "[Z" + kEsc + "[200~" + kEsc + "[<0;1;1M" + kEsc + "[?1;2c" + kEsc + "[ q" +
                    kEsc + "Oz" + kEsc + "[E" + kEsc + "[~" + kEsc + "[1;2;3D" + kEsc +
                    "[28;5;13~" + kEsc + "[1:5D" + kEsc + "[1;2;3;4~" + "x",
                {"Other", "Other", "Other", "Other", "Other", "Other", "Other", "Other", "Other",
                 "Other", "Other", "Other", "x"}},
        // qterminal and cool-retro-term: the keypad's 5 without NumLock as ESC [ O E, whose E
        // must not reach the entry; the same form with any final byte.
        KeyCase{"qterminal",
                "KeypadFiveWithoutNumLock",
                "1" + kEsc + "[OE2" + kEsc + "[Ox" + kEsc + "[O1",
                {"1", "Other", "2", "Other", "Other", "1"}},
        // xterm with modifyOtherKeys at level 2 sends every Ctrl+letter, and every character
        // typed with Shift, as ESC [ 2 7 ; m ; k ~: the keys of the bytes they stand for.
        KeyCase{"xterm modifyOtherKeys",
                "CtrlLetters",
                kEsc + "[27;5;107~" + kEsc + "[27;5;110~" + kEsc + "[27;5;98~" + kEsc +
                    "[27;5;102~" + kEsc + "[27;5;101~" + kEsc + "[27;5;114~" + kEsc + "[27;5;117~" +
                    kEsc + "[27;5;108~" + kEsc + "[27;5;99~" + kEsc + "[27;6;67~",
                {"^K", "^N", "^B", "^F", "^E", "^R", "^U", "^L", "^C", "^C"}},
        KeyCase{"xterm modifyOtherKeys",
                "ShiftedCharacters",
                kEsc + "[27;2;83~" + kEsc + "[27;2;34~" + kEsc + "[27;2;33~" + kEsc + "[27;1;115~" +
                    kEsc + "[27;2;201~",
                {"S", "\"", "!", "s", "U+201"}},
        KeyCase{"xterm modifyOtherKeys",
                "ControlKeysWithModifiers",
                kEsc + "[27;5;13~" + kEsc + "[27;2;13~" + kEsc + "[27;5;9~" + kEsc + "[27;2;27~" +
                    kEsc + "[27;5;127~" + kEsc + "[27;5;104~" + kEsc + "[27;5;91~" + kEsc +
                    "[27;5;63~",
                {"Enter", "Enter", "Tab", "Esc", "Backspace", "Backspace", "Esc", "Backspace"}},
        KeyCase{"xterm modifyOtherKeys",
                "OtherCombinationsAreOther",
                kEsc + "[27;3;97~" + kEsc + "[27;7;99~" + kEsc + "[27;5;49~" + kEsc + "[27;9;97~" +
                    kEsc + "[27;5;0~" + kEsc + "[27;5;55296~" + kEsc + "[27;;97~" + kEsc +
                    "[27;5;1114112~",
                {"Other", "Other", "Other", "Other", "Other", "Other", "Other", "Other"}},
        // The same with xterm's formatOtherKeys, the form kitty and foot use too: ESC [ k ; m u.
        KeyCase{"CSI u",
                "Keys",
                kEsc + "[99;5u" + kEsc + "[107;5u" + kEsc + "[83;2u" + kEsc + "[65u" + kEsc +
                    "[13;5u" + kEsc + "[27u" + kEsc + "[57403;5u" + kEsc + "[97;3u" + kEsc + "[u" +
                    kEsc + "[1;2;3u",
                {"^C", "^K", "S", "A", "Enter", "Esc", "Other", "Other", "Other", "Other"}},
        KeyCase{"unknown",
                "BrokenByControlCode",
                kEsc + "[1\n" + kEsc + "O\r",
                {"Other", "Enter", "Other", "Enter"}},
        KeyCase{"unknown",
                "BrokenByCharacter",
                kEsc + "[1\xc3\xa9" + kEsc + "O\x7f",
                {"Other", "U+233", "Other", "Backspace"}},
        KeyCase{"unknown", "CutOffAtEnd", kEsc + "[1;", {"Other"}},
        KeyCase{"unknown", "CsiIntroducerAtEnd", kEsc + "[", {"Other"}},
        KeyCase{"unknown", "Ss3IntroducerAtEnd", kEsc + "O", {"Other"}},
        KeyCase{"unknown", "LinuxPrefixAtEnd", kEsc + "[[", {"Other"}},
        KeyCase{"Esc", "AtEnd", kEsc, {"Esc"}},
        KeyCase{"Esc", "Twice", kEsc + kEsc, {"Esc", "Esc"}},
        KeyCase{"Esc", "BeforeASequence", kEsc + kEsc + "[D", {"Esc", "Left"}}),
    case_name);

// Control codes, characters, UTF-8 and what is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Characters, TerminalBytes,
    ::testing::Values(
        KeyCase{"ASCII", "Printable", "aZ9 ~", {"a", "Z", "9", " ", "~"}},
        KeyCase{"ASCII", "LineEnds", "1\n2\r3", {"1", "Enter", "2", "Enter", "3"}},
        KeyCase{"ASCII", "Backspace", "\b\x7f", {"Backspace", "Backspace"}},
        KeyCase{"ASCII", "Tab", "\t", {"Tab"}}, KeyCase{"ASCII", "CtrlC", "\x03", {"^C"}},
        KeyCase{"ASCII",
                "CtrlLetters",
                "\x01\x02\x05\x06\x0b\x0e\x12\x15\x1a",
                {"^A", "^B", "^E", "^F", "^K", "^N", "^R", "^U", "^Z"}},
        KeyCase{"ASCII",
                "UnletteredControls",
                std::string("\0\x1c\x1d\x1e\x1f", 5),
                {"Other", "Other", "Other", "Other", "Other"}},
        KeyCase{"UTF-8",
                "TwoThreeFour",
                "\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e",
                {"U+233", "U+8364", "U+119070"}},
        KeyCase{"UTF-8",
                "Limits",
                "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
                {"U+128", "U+2047", "U+2048", "U+65535", "U+65536", "U+1114111"}},
        KeyCase{"UTF-8",
                "PastedBetweenDigits",
                "12\xc3\xb9"
                "34567",
                {"1", "2", "U+249", "3", "4", "5", "6", "7"}},
        // Not UTF-8: one refused key for what a lead byte announces, never a byte more.
        KeyCase{"not UTF-8",
                "InvalidLeadBytes",
                "\x80\xbf\xc0\xc1\xf5\xff",
                {"Other", "Other", "Other", "Other", "Other", "Other"}},
        KeyCase{"not UTF-8",
                "Latin1BetweenDigits",
                "12\xf9"
                "34\xe9"
                "567",
                {"1", "2", "Other", "3", "4", "Other", "5", "6", "7"}},
        KeyCase{"not UTF-8",
                "CutShortByAscii",
                "\xc3"
                "A\xe2\x82"
                "B\xf0\x9d\x84"
                "C",
                {"Other", "A", "Other", "B", "Other", "C"}},
        KeyCase{"not UTF-8",
                "CutShortByAnotherLead",
                "\xe2\xc3\xa9\xf0\x9d\xe2\x82\xac",
                {"Other", "U+233", "Other", "U+8364"}},
        KeyCase{"not UTF-8", "CutShortAtEnd", "x\xf0\x9d\x84", {"x", "Other"}},
        KeyCase{"not UTF-8",
                "Overlong",
                "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf"
                "1",
                {"Other", "Other", "Other", "1"}},
        KeyCase{"not UTF-8", "Surrogate", "\xed\xa0\x80\xed\xbf\xbf", {"Other", "Other"}},
        KeyCase{
            "not UTF-8", "BeyondUnicode", "\xf4\x90\x80\x80\xf7\xbf\xbf\xbf", {"Other", "Other"}},
        KeyCase{"not UTF-8", "ContinuationTooMany", "\xc3\xa9\xa9z", {"U+233", "Other", "z"}},
        KeyCase{"empty", "Nothing", "", {}}),
    case_name);

// Esc with a key right behind it: two keys in a pipe, an Alt combination from a terminal.
struct EscapeCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> two_keys;
  std::vector<std::string> alt;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.label;
}

class EscapeThenAKey : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeThenAKey, IsTwoKeysOrOneAltCombination) {
  {
    SCOPED_TRACE("two keys");
    expect_keys(GetParam().bytes, GetParam().two_keys, {ByteSource::Stream});
  }
  SCOPED_TRACE("Alt");
  expect_keys(GetParam().bytes, GetParam().alt, {ByteSource::Keyboard});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EscapeThenAKey,
    ::testing::Values(EscapeCase{"Letter", kEsc + "xy", {"Esc", "x", "y"}, {"Other", "y"}},
                      EscapeCase{"Digit", kEsc + "5", {"Esc", "5"}, {"Other"}},
                      EscapeCase{"Enter", kEsc + "\r1", {"Esc", "Enter", "1"}, {"Other", "1"}},
                      EscapeCase{"Utf8", kEsc + "\xc3\xa9z", {"Esc", "U+233", "z"}, {"Other", "z"}},
                      EscapeCase{"NotUtf8", kEsc + "\xe9z", {"Esc", "Other", "z"}, {"Other", "z"}},
                      EscapeCase{"CtrlC", kEsc + "\x03", {"Esc", "^C"}, {"Other"}}),
    [](const ::testing::TestParamInfo<EscapeCase>& param_info) {
      return std::string(param_info.param.label);
    });

// Bytes that could start a longer key wait for more; with nothing more to come they are
// decided after all.
TEST(KeyBytes, UnfinishedKeysWaitForTheRest) {
  struct Unfinished {
    std::string bytes;
    const char* alone;  // the key when nothing follows
  };
  const Unfinished cases[] = {
      {"", "EOF"},
      {kEsc, "Esc"},
      {kEsc + "[", "Other"},
      {kEsc + "O", "Other"},
      {kEsc + "[1;5", "Other"},
      {kEsc + "[[", "Other"},
      {"\xe2\x82", "Other"},
      {"\xf0", "Other"},
      {"\xc0", "Other"},
  };
  for (const Unfinished& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    for (const ByteSource source : {ByteSource::Stream, ByteSource::Keyboard}) {
      EXPECT_FALSE(decode_key(span_of(c.bytes), More::MayFollow, source).complete);
      const DecodedKey alone = decode_key(span_of(c.bytes), More::None, source);
      ASSERT_TRUE(alone.complete);
      EXPECT_EQ(key_name(alone.key), c.alone);
      EXPECT_EQ(alone.length, c.bytes.size());
    }
  }
  // Alt waits for the whole key after the Esc.
  EXPECT_FALSE(
      decode_key(span_of(kEsc + "\xe2\x82"), More::MayFollow, ByteSource::Keyboard).complete);
}

// Garbage never keeps a key undecided past the longest key, with or without an Esc before it.
TEST(KeyBytes, NoKeyIsLongerThanTheLimit) {
  const std::string endless[] = {
      kEsc + "[" + std::string(60, '1'),        kEsc + "[" + std::string(60, ';'),
      kEsc + "[" + std::string(60, ' '),        kEsc + "O" + std::string(60, '9'),
      kEsc + kEsc + "[" + std::string(60, '2'), "x" + kEsc + "[" + std::string(60, '3'),
  };
  for (const std::string& bytes : endless) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    for (const ByteSource source : {ByteSource::Stream, ByteSource::Keyboard}) {
      std::size_t taken = 0;
      while (taken < bytes.size()) {
        const std::size_t end = std::min(taken + kLongestKey, bytes.size());
        const DecodedKey key = decode_key(span_of(bytes, taken, end), More::MayFollow, source);
        if (end < bytes.size()) {
          ASSERT_TRUE(key.complete) << "at byte " << taken;
        }
        if (!key.complete) break;
        ASSERT_GE(key.length, 1U);
        ASSERT_LE(key.length, end - taken);
        taken += key.length;
      }
    }
  }
  // The cut falls at the limit, the same for every reading.
  const std::string sequence = kEsc + "[" + std::string(60, '1') + "~";
  const DecodedKey first = decode_key(span_of(sequence), More::MayFollow, ByteSource::Stream);
  EXPECT_EQ(key_name(first.key), "Other");
  EXPECT_EQ(first.length, kSequenceLimit);
}

// A carriage return says so, for the pipe's CR LF; nothing else does.
TEST(KeyBytes, OnlyACarriageReturnIsMarked) {
  for (const std::string bytes : {"\r", "\n", "a", "\x1b[D"}) {
    const DecodedKey key = decode_key(span_of(bytes), More::None, ByteSource::Stream);
    EXPECT_EQ(key.carriage_return, bytes == "\r") << ::testing::PrintToString(bytes);
  }
  const DecodedKey alt_enter = decode_key(span_of(kEsc + "\r"), More::None, ByteSource::Keyboard);
  EXPECT_FALSE(alt_enter.carriage_return);
}

// A terminal's answer to a request for one of its colours (ESC ] n ; text, ended by BEL or ST)
// is no key, whole; only the default foreground's (n = 10) tells a colour. A broken one is one
// unknown key and none of its text reaches the entry; ESC ] with no number and ';' after it is
// Alt+] or Esc and ], as before.
TEST(KeyBytes, ColourAnswersAreNoKeys) {
  struct Answer {
    std::string bytes;
    const char* foreground;
  };
  const Answer answers[] = {
      {kEsc + "]10;rgb:0000/0000/0000" + kEsc + "\\", "rgb:0000/0000/0000"},  // mlterm
      {kEsc + "]10;rgb:ffff/ffff/ffff\a", "rgb:ffff/ffff/ffff"},              // xterm
      {kEsc + "]11;rgb:ffff/ffff/ffff\a", ""},
      {kEsc + "]4;0;rgb:0000/0000/0000\a", ""},  // urxvt, to a request for a palette colour
      {kEsc + "]10;?\a", ""},
  };
  for (const Answer& answer : answers) {
    SCOPED_TRACE(::testing::PrintToString(answer.bytes));
    for (const ByteSource source : {ByteSource::Stream, ByteSource::Keyboard}) {
      const DecodedKey key = decode_key(span_of(answer.bytes + "1"), More::MayFollow, source);
      ASSERT_TRUE(key.complete);
      EXPECT_TRUE(key.answer);
      EXPECT_EQ(key.length, answer.bytes.size());
      EXPECT_EQ(foreground_of_answer(span_of(answer.bytes)), answer.foreground);
    }
  }
  // Cut off at the limit, the rest of an endless one is keys again.
  std::vector<std::string> broken = {"Other", "^C", "Other", "U+233", "Other"};
  const std::size_t past_limit = 5 + 60 - kSequenceLimit;
  broken.insert(broken.end(), past_limit, "a");
  broken.emplace_back("^G");
  expect_keys(
      kEsc + "]10;abc\x03" + kEsc + "]10;ab\xc3\xa9" + kEsc + "]10;" + std::string(60, 'a') + "\a",
      broken, {ByteSource::Stream, ByteSource::Keyboard});
}

TEST(KeyBytes, BracketWithoutACommandIsAltOrEscAndBracket) {
  struct Case {
    std::string bytes;
    std::vector<std::string> stream;
    std::vector<std::string> keyboard;
  };
  const Case cases[] = {
      {kEsc + "]x", {"Esc", "]", "x"}, {"Other", "x"}},
      {kEsc + "]1x", {"Esc", "]", "1", "x"}, {"Other", "1", "x"}},
      {kEsc + "]", {"Esc", "]"}, {"Other"}},
      {kEsc + "];" + "5", {"Esc", "]", ";", "5"}, {"Other", ";", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    expect_keys(c.bytes, c.stream, {ByteSource::Stream});
    expect_keys(c.bytes, c.keyboard, {ByteSource::Keyboard});
  }
}

// Each emulator's real bytes for each key, NumLock off and on, as the terminal device reads
// them: one key each, the one the entry needs. The keypad never types a digit with NumLock off.
TEST(TerminalKeys, EveryEmulatorsBytesAreItsKeys) {
  for (const TerminalKeys& terminal : kTerminalKeys) {
    SCOPED_TRACE(terminal.terminal);
    std::vector<TerminalKey> keys = kXtermKeys;
    for (const TerminalKey& own : terminal.not_as_xterm) {
      const auto same = std::find_if(keys.begin(), keys.end(), [&own](const TerminalKey& key) {
        return key.numlock == own.numlock && std::string_view(key.key) == own.key;
      });
      ASSERT_NE(same, keys.end()) << own.key;
      *same = own;
    }
    for (const TerminalKey& key : keys) {
      if (key.bytes.empty()) continue;  // the terminal sends nothing for it
      SCOPED_TRACE(::testing::Message()
                   << key.key << (key.numlock == NumLock::On ? ", NumLock on" : ", NumLock off"));
      const DecodedKey alone =
          decode_key(span_of(key.bytes), More::None, ByteSource::Keyboard, terminal.known);
      ASSERT_TRUE(alone.complete);
      EXPECT_EQ(alone.length, key.bytes.size());
      EXPECT_EQ(key_name(alone.key), key.name);
      if (key.numlock == NumLock::Off && key.bytes.size() > 1) {
        EXPECT_NE(key_name(alone.key).find_first_of("0123456789"), 0U) << "a digit";
      }
    }
  }
}

// PuTTY in normal cursor mode sends Ctrl+Left and Ctrl+Right as ESC O D and ESC O C: once it has
// said it is PuTTY, and from a keyboard only. Its plain arrows, and every other terminal's
// forms, stay what they are.
TEST(KeyBytes, PuttysCtrlArrowsOnceItHasSaidItIsPutty) {
  struct Case {
    std::string bytes;
    const char* putty;
    const char* other;
  };
  const Case cases[] = {
      {kEsc + "OD", "CtrlLeft", "Left"},     {kEsc + "OC", "CtrlRight", "Right"},
      {kEsc + "[D", "Left", "Left"},         {kEsc + "[C", "Right", "Right"},
      {kEsc + "OA", "Other", "Other"},       {kEsc + "O5D", "CtrlLeft", "CtrlLeft"},
      {kEsc + "Od", "CtrlLeft", "CtrlLeft"}, {kEsc + "OH", "Home", "Home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const auto name = [&c](ByteSource source, KnownTerminal terminal) {
      return key_name(decode_key(span_of(c.bytes), More::None, source, terminal).key);
    };
    EXPECT_EQ(name(ByteSource::Keyboard, KnownTerminal::Putty), c.putty);
    EXPECT_EQ(name(ByteSource::Keyboard, KnownTerminal::Other), c.other);
    EXPECT_EQ(name(ByteSource::Stream, KnownTerminal::Putty), c.other);
  }
}

// The answers to the device attributes requests are no keys, whole whatever they hold; only
// PuTTY's makes its terminal known.
TEST(KeyBytes, TerminalAnswersAreNoKeys) {
  struct Case {
    std::string bytes;
    KnownTerminal terminal;
  };
  const Case answers[] = {
      {kEsc + "[>0;136;0c", KnownTerminal::Putty},    // PuTTY, pterm
      {kEsc + "[>41;379;0c", KnownTerminal::Other},   // xterm
      {kEsc + "[>85;95;0c", KnownTerminal::Other},    // urxvt
      {kEsc + "[>1;4000;26c", KnownTerminal::Other},  // kitty
      {kEsc + "[>65;7006;1c", KnownTerminal::Other},  // VTE
      {kEsc + "[>84;0;0c", KnownTerminal::Other},     // tmux
      {kEsc + "[?62;22c", KnownTerminal::Other},      // a primary answer
      {kEsc + "[>0;136;0;1c", KnownTerminal::Other},
  };
  for (const Case& c : answers) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    for (const ByteSource source : {ByteSource::Stream, ByteSource::Keyboard}) {
      const DecodedKey key = decode_key(span_of(c.bytes + "1"), More::None, source);
      ASSERT_TRUE(key.complete);
      EXPECT_TRUE(key.answer);
      EXPECT_EQ(key.length, c.bytes.size());
      EXPECT_EQ(terminal_of_answer(span_of(c.bytes)), c.terminal);
    }
  }
  // Keys are never answers, nor sequences that only look like them.
  for (const std::string& bytes : {kEsc + "[c", kEsc + "[0c", kEsc + "[>0;136;0d", kEsc + "O>c",
                                   std::string("c"), kEsc + "[D"}) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    EXPECT_FALSE(decode_key(span_of(bytes), More::None, ByteSource::Keyboard).answer);
  }
}

}  // namespace
}  // namespace console
