// The Windows console's key records as key events: each record against the key the byte
// decoder gives for what a terminal sends for the same key press, so the console, a terminal
// and a pipe agree: every named key with every set of modifiers against xterm's bytes for it,
// modifiers alone, Alt and AltGr, characters typed as two records, and pasted CR LF line ends.
#include "devices/key_records.hpp"

#include <array>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "console/keys.hpp"

namespace devices {
namespace {

using console::Key;
using console::KeyCode;
using console::named_key;
namespace vk = virtual_key;

Key decoded(const std::string& bytes) {
  const std::span data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return console::decode_key(data, console::More::None, console::ByteSource::Stream).key;
}

struct RecordCase {
  const char* what;
  KeyRecord record;
  Key key;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.what;
}

class OneRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(OneRecord, GivesTheKey) {
  KeyRecordReader reader;
  const std::optional<Key> key = reader.take(GetParam().record);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, GetParam().key);
}

// What a terminal sends for each key, read by the byte decoder, is the key expected of the
// record: the console and a pipe give the same keys.
INSTANTIATE_TEST_SUITE_P(
    SameAsTheBytes, OneRecord,
    ::testing::Values(
        RecordCase{"Enter", {vk::kReturn, u'\r'}, decoded("\r")},
        RecordCase{"CtrlEnter", {vk::kReturn, u'\n', true}, decoded("\r")},
        RecordCase{"Backspace", {vk::kBack, 0x08}, decoded("\x7f")},
        RecordCase{"CtrlBackspace", {vk::kBack, 0x7F, true}, decoded("\x08")},
        RecordCase{"Tab", {vk::kTab, u'\t'}, decoded("\t")},
        RecordCase{"Escape", {vk::kEscape, 0x1B}, decoded("\x1b")},
        RecordCase{"Delete", {vk::kDelete, 0}, decoded("\x1b[3~")},
        RecordCase{"Insert", {vk::kInsert, 0}, decoded("\x1b[2~")},
        RecordCase{"Left", {vk::kLeft, 0}, decoded("\x1b[D")},
        RecordCase{"Right", {vk::kRight, 0}, decoded("\x1b[C")},
        RecordCase{"CtrlLeft", {vk::kLeft, 0, true}, decoded("\x1b[1;5D")},
        RecordCase{"CtrlRight", {vk::kRight, 0, true}, decoded("\x1b[1;5C")},
        RecordCase{"Home", {vk::kHome, 0}, decoded("\x1b[H")},
        RecordCase{"End", {vk::kEnd, 0}, decoded("\x1b[F")},
        RecordCase{"CtrlEnd", {vk::kEnd, 0, true}, decoded("\x1b[1;5F")},
        RecordCase{"Up", {vk::kUp, 0}, decoded("\x1b[A")},
        RecordCase{"PageDown", {vk::kNext, 0}, decoded("\x1b[6~")},
        RecordCase{"F1", {vk::kF1, 0}, decoded("\x1bOP")},
        RecordCase{"F12", {vk::kF12, 0}, decoded("\x1b[24~")},
        RecordCase{"CtrlC", {'C', 0x03, true}, decoded("\x03")},
        RecordCase{"CtrlL", {'L', 0x0C, true}, decoded("\x0c")},
        RecordCase{"CtrlZ", {'Z', 0x1A, true}, decoded("\x1a")},
        RecordCase{"CtrlH", {'H', 0x08, true}, decoded("\x08")},
        RecordCase{"Digit", {'7', u'7'}, decoded("7")},
        RecordCase{"AccentedLetter", {0xDE, u'\u00e8'}, decoded("\xc3\xa8")},
        RecordCase{"NumpadDigit", {0x63, u'3'}, decoded("3")},
        RecordCase{"AltLetter", {'X', u'x', false, true}, named_key(KeyCode::Other)},
        // AltGr reports Ctrl and Alt and types its character (an Italian keyboard's "@").
        RecordCase{"AltGr", {0xDE, u'@', true, true}, decoded("@")},
        RecordCase{"NoVirtualKey", {0, 0}, named_key(KeyCode::Other)},
        RecordCase{"LoneLowSurrogate", {0, 0xDC00}, named_key(KeyCode::Other)}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// ---- every named key with every set of modifiers, against xterm ----------------------------

// The sets of modifiers held with a key: none, each alone, and each pair.
struct Modifiers {
  const char* name;
  bool shift;
  bool control;
  bool alt;
};

constexpr std::array kModifierSets = {
    Modifiers{"", false, false, false},        Modifiers{"Shift", true, false, false},
    Modifiers{"Ctrl", false, true, false},     Modifiers{"Alt", false, false, true},
    Modifiers{"ShiftCtrl", true, true, false}, Modifiers{"ShiftAlt", true, false, true},
    Modifiers{"CtrlAlt", false, true, true},
};

// A named key and the bytes xterm sends for it with each set of modifiers of kModifierSets, in
// that order. Measured in xterm 379 under Xvfb with real X key events (xdotool), the keypad in
// transmit mode as residuo sets it, and Alt sent as an Esc before the key (metaSendsEscape, as
// tmux and most terminals send it); the key combinations xterm keeps for itself (Shift with
// Insert and the page keys, Alt with Enter) measured with omitTranslation taking them away.
// Ctrl and Alt with a function key never reach xterm (X switches to a text console): those
// bytes are xterm's rule, the modifier parameter 7.
struct XtermKey {
  const char* name;
  std::uint16_t virtual_key;
  std::array<const char*, kModifierSets.size()> bytes;
};

constexpr std::array kXtermKeys = {
    XtermKey{
        "Up",
        vk::kUp,
        {"\x1bOA", "\x1b[1;2A", "\x1b[1;5A", "\x1b[1;3A", "\x1b[1;6A", "\x1b[1;4A", "\x1b[1;7A"}},
    XtermKey{
        "Down",
        vk::kDown,
        {"\x1bOB", "\x1b[1;2B", "\x1b[1;5B", "\x1b[1;3B", "\x1b[1;6B", "\x1b[1;4B", "\x1b[1;7B"}},
    XtermKey{
        "Left",
        vk::kLeft,
        {"\x1bOD", "\x1b[1;2D", "\x1b[1;5D", "\x1b[1;3D", "\x1b[1;6D", "\x1b[1;4D", "\x1b[1;7D"}},
    XtermKey{
        "Right",
        vk::kRight,
        {"\x1bOC", "\x1b[1;2C", "\x1b[1;5C", "\x1b[1;3C", "\x1b[1;6C", "\x1b[1;4C", "\x1b[1;7C"}},
    XtermKey{
        "Home",
        vk::kHome,
        {"\x1bOH", "\x1b[1;2H", "\x1b[1;5H", "\x1b[1;3H", "\x1b[1;6H", "\x1b[1;4H", "\x1b[1;7H"}},
    XtermKey{
        "End",
        vk::kEnd,
        {"\x1bOF", "\x1b[1;2F", "\x1b[1;5F", "\x1b[1;3F", "\x1b[1;6F", "\x1b[1;4F", "\x1b[1;7F"}},
    XtermKey{
        "Insert",
        vk::kInsert,
        {"\x1b[2~", "\x1b[2;2~", "\x1b[2;5~", "\x1b[2;3~", "\x1b[2;6~", "\x1b[2;4~", "\x1b[2;7~"}},
    XtermKey{
        "Delete",
        vk::kDelete,
        {"\x1b[3~", "\x1b[3;2~", "\x1b[3;5~", "\x1b[3;3~", "\x1b[3;6~", "\x1b[3;4~", "\x1b[3;7~"}},
    XtermKey{
        "PageUp",
        vk::kPrior,
        {"\x1b[5~", "\x1b[5;2~", "\x1b[5;5~", "\x1b[5;3~", "\x1b[5;6~", "\x1b[5;4~", "\x1b[5;7~"}},
    XtermKey{
        "PageDown",
        vk::kNext,
        {"\x1b[6~", "\x1b[6;2~", "\x1b[6;5~", "\x1b[6;3~", "\x1b[6;6~", "\x1b[6;4~", "\x1b[6;7~"}},
    XtermKey{"Tab", vk::kTab, {"\t", "\x1b[Z", "\t", "\x1b\t", "\x1b[Z", "\x1b[Z", "\x1b\t"}},
    XtermKey{
        "Backspace", vk::kBack, {"\x7f", "\x7f", "\b", "\x1b\x7f", "\b", "\x1b\x7f", "\x1b\b"}},
    XtermKey{"Enter", vk::kReturn, {"\r", "\r", "\r", "\x1b\r", "\r", "\x1b\r", "\x1b\r"}},
    XtermKey{"Escape",
             vk::kEscape,
             {"\x1b", "\x1b", "\x1b", "\x1b\x1b", "\x1b", "\x1b\x1b", "\x1b\x1b"}},
    XtermKey{
        "F1",
        vk::kF1,
        {"\x1bOP", "\x1b[1;2P", "\x1b[1;5P", "\x1b[1;3P", "\x1b[1;6P", "\x1b[1;4P", "\x1b[1;7P"}},
    XtermKey{
        "F2",
        vk::kF1 + 1,
        {"\x1bOQ", "\x1b[1;2Q", "\x1b[1;5Q", "\x1b[1;3Q", "\x1b[1;6Q", "\x1b[1;4Q", "\x1b[1;7Q"}},
    XtermKey{
        "F3",
        vk::kF1 + 2,
        {"\x1bOR", "\x1b[1;2R", "\x1b[1;5R", "\x1b[1;3R", "\x1b[1;6R", "\x1b[1;4R", "\x1b[1;7R"}},
    XtermKey{
        "F4",
        vk::kF1 + 3,
        {"\x1bOS", "\x1b[1;2S", "\x1b[1;5S", "\x1b[1;3S", "\x1b[1;6S", "\x1b[1;4S", "\x1b[1;7S"}},
    XtermKey{"F5",
             vk::kF1 + 4,
             {"\x1b[15~", "\x1b[15;2~", "\x1b[15;5~", "\x1b[15;3~", "\x1b[15;6~", "\x1b[15;4~",
              "\x1b[15;7~"}},
    XtermKey{"F6",
             vk::kF1 + 5,
             {"\x1b[17~", "\x1b[17;2~", "\x1b[17;5~", "\x1b[17;3~", "\x1b[17;6~", "\x1b[17;4~",
              "\x1b[17;7~"}},
    XtermKey{"F7",
             vk::kF1 + 6,
             {"\x1b[18~", "\x1b[18;2~", "\x1b[18;5~", "\x1b[18;3~", "\x1b[18;6~", "\x1b[18;4~",
              "\x1b[18;7~"}},
    XtermKey{"F8",
             vk::kF1 + 7,
             {"\x1b[19~", "\x1b[19;2~", "\x1b[19;5~", "\x1b[19;3~", "\x1b[19;6~", "\x1b[19;4~",
              "\x1b[19;7~"}},
    XtermKey{"F9",
             vk::kF1 + 8,
             {"\x1b[20~", "\x1b[20;2~", "\x1b[20;5~", "\x1b[20;3~", "\x1b[20;6~", "\x1b[20;4~",
              "\x1b[20;7~"}},
    XtermKey{"F10",
             vk::kF1 + 9,
             {"\x1b[21~", "\x1b[21;2~", "\x1b[21;5~", "\x1b[21;3~", "\x1b[21;6~", "\x1b[21;4~",
              "\x1b[21;7~"}},
    XtermKey{"F11",
             vk::kF1 + 10,
             {"\x1b[23~", "\x1b[23;2~", "\x1b[23;5~", "\x1b[23;3~", "\x1b[23;6~", "\x1b[23;4~",
              "\x1b[23;7~"}},
    XtermKey{"F12",
             vk::kF12,
             {"\x1b[24~", "\x1b[24;2~", "\x1b[24;5~", "\x1b[24;3~", "\x1b[24;6~", "\x1b[24;4~",
              "\x1b[24;7~"}},
};

void PrintTo(const XtermKey& key, std::ostream* os) {
  *os << key.name;
}

// The UTF-16 unit the console gives with the key: only Tab, Backspace, Enter and Esc type one.
char16_t unit_typed(std::uint16_t code, const Modifiers& modifiers) {
  switch (code) {
    case vk::kTab:
      return u'\t';
    case vk::kBack:
      return modifiers.control ? char16_t{0x7F} : char16_t{0x08};
    case vk::kReturn:
      return modifiers.control ? u'\n' : u'\r';
    case vk::kEscape:
      return char16_t{0x1B};
    default:
      return 0;
  }
}

// Every key the byte decoder reads from `bytes` as a terminal's: Esc with a key right behind it
// is an Alt combination, and nothing more comes after the bytes.
std::vector<Key> terminal_keys(const std::string& bytes) {
  std::vector<Key> keys;
  std::span data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  while (!data.empty()) {
    const console::DecodedKey key =
        console::decode_key(data, console::More::None, console::ByteSource::Keyboard);
    keys.push_back(key.key);
    data = data.subspan(key.length);
  }
  return keys;
}

class XtermKeys : public ::testing::TestWithParam<std::tuple<XtermKey, std::size_t>> {};

TEST_P(XtermKeys, RecordGivesTheKeyOfXtermsBytes) {
  const auto& [key, set] = GetParam();
  const Modifiers& modifiers = kModifierSets[set];
  const std::vector<Key> expected = terminal_keys(key.bytes[set]);
  ASSERT_FALSE(expected.empty());
  // Alt with Esc is Esc twice to a terminal (ESC ESC); the console gives one Esc, which does
  // the same to an entry. Every other key is one key in both.
  for (const Key& later : expected)
    EXPECT_EQ(later, expected.front());
  KeyRecordReader reader;
  const std::optional<Key> got =
      reader.take({key.virtual_key, unit_typed(key.virtual_key, modifiers), modifiers.control,
                   modifiers.alt, modifiers.shift});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, expected.front());
}

std::string xterm_case_name(const ::testing::TestParamInfo<XtermKeys::ParamType>& info) {
  return std::string(kModifierSets[std::get<1>(info.param)].name) + std::get<0>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryNamedKey, XtermKeys,
                         ::testing::Combine(::testing::ValuesIn(kXtermKeys),
                                            ::testing::Range(std::size_t{0}, kModifierSets.size())),
                         xterm_case_name);

// The table would prove little if the decoder gave one key for all: the keys the line entry
// acts on come out as themselves, and the combinations it does not know as one unknown key.
TEST(XtermKeys, ModifiersChangeTheKey) {
  KeyRecordReader reader;
  const auto take = [&](std::uint16_t code, bool shift, bool control, bool alt) {
    return reader.take({code, 0, control, alt, shift});
  };
  EXPECT_EQ(take(vk::kLeft, false, false, false), named_key(KeyCode::Left));
  EXPECT_EQ(take(vk::kLeft, false, true, false), named_key(KeyCode::CtrlLeft));
  EXPECT_EQ(take(vk::kEnd, false, true, false), named_key(KeyCode::CtrlEnd));
  EXPECT_EQ(take(vk::kLeft, false, false, true), named_key(KeyCode::Other));
  EXPECT_EQ(take(vk::kLeft, true, false, false), named_key(KeyCode::Other));
  EXPECT_EQ(take(vk::kHome, false, true, false), named_key(KeyCode::Other));
  EXPECT_EQ(take(vk::kDelete, false, true, false), named_key(KeyCode::Other));
  EXPECT_EQ(take(vk::kTab, true, false, false), named_key(KeyCode::Other));
  EXPECT_EQ(take(vk::kTab, false, true, false), named_key(KeyCode::Tab));
  EXPECT_EQ(take(vk::kF1 + 4, true, true, true), (Key{KeyCode::Function, 5}));
}

// ---- pasted text ----------------------------------------------------------------------------

// Text pasted into the console comes as one record per character, its line ends included: the
// LF of a CR LF is no second Enter, as in a pipe; a LF alone is one.
struct PasteCase {
  const char* name;
  std::vector<KeyRecord> records;
  std::vector<Key> keys;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
  *os << c.name;
}

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, LineEndsAreOneEnterEach) {
  KeyRecordReader reader;
  std::vector<Key> keys;
  for (const KeyRecord& record : GetParam().records) {
    if (const std::optional<Key> key = reader.take(record)) keys.push_back(*key);
  }
  EXPECT_EQ(keys, GetParam().keys);
}

constexpr KeyRecord kReturnRecord{vk::kReturn, u'\r'};
constexpr KeyRecord kLineFeedRecord{vk::kReturn, u'\n', true};  // as Ctrl+Enter types it
constexpr KeyRecord kBareLineFeed{0, u'\n'};
constexpr Key kEnterKey = named_key(KeyCode::Enter);

INSTANTIATE_TEST_SUITE_P(
    LineEnds, Paste,
    ::testing::Values(
        PasteCase{"CrLf",
                  {{'5', u'5'}, kReturnRecord, kLineFeedRecord, {'3', u'3'}},
                  {console::character_key(U'5'), kEnterKey, console::character_key(U'3')}},
        PasteCase{"CrThenBareLf", {kReturnRecord, kBareLineFeed}, {kEnterKey}},
        PasteCase{"LfAlone", {kBareLineFeed, kLineFeedRecord}, {kEnterKey, kEnterKey}},
        PasteCase{"TwoCrs", {kReturnRecord, kReturnRecord}, {kEnterKey, kEnterKey}},
        PasteCase{"LfCr", {kLineFeedRecord, kReturnRecord}, {kEnterKey, kEnterKey}},
        PasteCase{"CrShiftLf", {kReturnRecord, {vk::kShift, 0}, kLineFeedRecord}, {kEnterKey}},
        PasteCase{"CrKeyLf",
                  {kReturnRecord, {'7', u'7'}, kLineFeedRecord},
                  {kEnterKey, console::character_key(U'7'), kEnterKey}},
        PasteCase{"EmptyLines",
                  {kReturnRecord, kLineFeedRecord, kReturnRecord, kLineFeedRecord},
                  {kEnterKey, kEnterKey}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Paste, ResetForgetsTheCarriageReturn) {
  KeyRecordReader reader;
  EXPECT_EQ(reader.take(kReturnRecord), kEnterKey);
  reader.reset();
  EXPECT_EQ(reader.take(kLineFeedRecord), kEnterKey);
}

// The named keys above must not all collapse to one key: the table would then say little.
TEST(KeyRecords, NamedKeysAreTellApart) {
  KeyRecordReader reader;
  EXPECT_EQ(reader.take({vk::kLeft, 0}), named_key(KeyCode::Left));
  EXPECT_EQ(reader.take({vk::kLeft, 0, true}), named_key(KeyCode::CtrlLeft));
  EXPECT_EQ(reader.take({vk::kF1 + 4, 0}), (Key{KeyCode::Function, 5}));
  EXPECT_EQ(reader.take({'C', 0x03, true}), console::control_key('C'));
}

TEST(KeyRecords, ModifiersAloneAreNoKey) {
  KeyRecordReader reader;
  for (const std::uint16_t code :
       {vk::kShift, vk::kControl, vk::kMenu, vk::kCapital, vk::kLeftWindows, vk::kRightWindows,
        vk::kNumLock, vk::kScroll, vk::kLeftShift, vk::kRightAlt})
    EXPECT_EQ(reader.take({code, 0}), std::nullopt) << code;
}

// A character beyond U+FFFF comes as two records, its surrogates; a key between them is taken
// as itself and the first half forgotten.
TEST(KeyRecords, SurrogatePairIsOneCharacter) {
  KeyRecordReader reader;
  EXPECT_EQ(reader.take({0, 0xD83D}), std::nullopt);
  EXPECT_EQ(reader.take({0, 0xDE00}), console::character_key(0x1F600));
  EXPECT_EQ(reader.take({0, 0xD834}), std::nullopt);
  EXPECT_EQ(reader.take({vk::kLeft, 0}), named_key(KeyCode::Left));
  EXPECT_EQ(reader.take({0, 0xDD1E}), named_key(KeyCode::Other));
  EXPECT_EQ(reader.take({0, 0xD834}), std::nullopt);
  reader.reset();
  EXPECT_EQ(reader.take({0, 0xDD1E}), named_key(KeyCode::Other));
}

}  // namespace
}  // namespace devices
