// What a cell shows for each kind of character: the one-column printable ones as themselves,
// everything a terminal cannot show in exactly one cell of its own as "?".
#include "console/characters.hpp"

#include <string>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "support/scripted_device.hpp"

namespace console {
namespace {

using test_support::ScriptedDevice;

// One row of the table. The label in `what` also becomes the test's name suffix, so it must be
// unique and made of letters and digits. `typed` is a bare code point, which lets a row hold
// values that are no character, such as 0xD800 or 0x110000.
struct CellCase {
  const char* what;
  char32_t typed;
  bool shown_as_itself;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CellCase; a failure then shows the label.
void PrintTo(const CellCase& c, std::ostream* os) {
  *os << c.what;
}

class CellCharacter : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellCharacter, ShowsItselfOrAQuestionMark) {
  const CellCase& c = GetParam();
  // A row marked false expects "?" whatever was typed: 0x4E00 gives U'?', while 0xE0 gives 0xE0.
  EXPECT_EQ(cell_character(c.typed), c.shown_as_itself ? c.typed : U'?');
}

// Neighbours and ranges alone do not decide: 0xA0 is kept but 0xAD is not, and beyond 0xFFFF
// 0x1D11E is kept but 0x1F600 is not.
INSTANTIATE_TEST_SUITE_P(
    Characters, CellCharacter,
    ::testing::Values(
        CellCase{"Digit", U'7', true}, CellCase{"Blank", U' ', true}, CellCase{"Tilde", U'~', true},
        CellCase{"AGrave", 0xE0, true}, CellCase{"UGrave", 0xF9, true},
        CellCase{"Euro", 0x20AC, true}, CellCase{"NoBreakSpace", 0xA0, true},
        CellCase{"GClef", 0x1D11E, true}, CellCase{"ReplacementCharacter", 0xFFFD, true},
        CellCase{"Bell", 0x07, false}, CellCase{"Delete", 0x7F, false},
        CellCase{"NextLine", 0x85, false}, CellCase{"SoftHyphen", 0xAD, false},
        CellCase{"CombiningAcute", 0x301, false}, CellCase{"ZeroWidthSpace", 0x200B, false},
        CellCase{"ZeroWidthJoiner", 0x200D, false}, CellCase{"LeftToRightMark", 0x200E, false},
        CellCase{"LineSeparator", 0x2028, false}, CellCase{"ParagraphSeparator", 0x2029, false},
        CellCase{"RightToLeftOverride", 0x202E, false},
        CellCase{"LeftToRightIsolate", 0x2066, false},
        CellCase{"PopDirectionalIsolate", 0x2069, false}, CellCase{"ByteOrderMark", 0xFEFF, false},
        CellCase{"Unassigned", 0x378, false}, CellCase{"WideIdeograph", 0x4E00, false},
        CellCase{"WideEmoji", 0x1F600, false}, CellCase{"Surrogate", 0xD800, false},
        CellCase{"BeyondUnicode", 0x110000, false}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// A character written to the screen is kept in its cell as it shows.
TEST(CellCharacterOnScreen, WritingStoresWhatTheCellShows) {
  ScriptedDevice device;
  attach(device);
  // A reference, so it shows the writes made after it was taken.
  const Screen& model = screen();
  // The list needs a single element type, hence char32_t around the plain numbers beside U'1'.
  for (const char32_t c : {U'1', char32_t{0x202E}, char32_t{0xE9}, char32_t{0x4E00}})
    write_character(c);
  EXPECT_EQ(model.at(1, 1).character, U'1');
  // The replacement takes one cell like any other character, so 0xE9 lands in column 3.
  EXPECT_EQ(model.at(1, 2).character, U'?');
  EXPECT_EQ(model.at(1, 3).character, char32_t{0xE9});
  EXPECT_EQ(model.at(1, 4).character, U'?');
}

}  // namespace
}  // namespace console
