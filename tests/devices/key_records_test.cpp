// The Windows console's key records as key events: each record against the key the byte
// decoder gives for what a terminal sends for the same key press, so the console and a pipe
// agree; modifiers alone, Alt and AltGr, and characters typed as two records.
#include "devices/key_records.hpp"

#include <span>
#include <string>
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
