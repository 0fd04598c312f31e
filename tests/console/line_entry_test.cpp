// The line entry's key table on its own: what each key does to the entry, its edit position and
// its insert flag; the 255-character limit; the text taken from a finished entry.
#include "console/line_entry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "key_script.hpp"

namespace console {
namespace {

// ---- the key table alone ----------------------------------------------------------------------

struct Applied {
  LineEntry entry;
  // Counts Beep and Full alike, so the key table shows that a key was refused but not why.
  int beeps = 0;
};

// Runs the whole script on one default-built entry and returns its final state. Only Beep and Full
// are noted; any other action is dropped, and a refused key does not stop the run. "ab<Up>c"
// therefore ends as "abc" with one beep, and a script holding Enter still returns its entry.
Applied apply_all(const std::vector<Key>& script) {
  Applied a;
  for (const Key& key : script) {
    const EditAction action = apply(a.entry, key);
    if (action == EditAction::Beep || action == EditAction::Full) ++a.beeps;
  }
  return a;
}

// One row: a script typed into an empty entry, then the text, position, insert flag and beep count
// it must leave. The views point at string literals, which live as long as the program, so copying
// a row is cheap and sound.
struct EditCase {
  const char* name;
  std::u32string_view script;
  std::u32string_view entry;
  int position;
  bool insert;
  int beeps;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of EditCase. Without it a failing row would be printed as raw bytes instead of by name.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class EditKeys : public testing::TestWithParam<EditCase> {};

// All four results are compared for each row, because a key can leave the right text and still
// misplace the position or lose the insert flag.
TEST_P(EditKeys, GiveEntryPositionAndMode) {
  const EditCase& c = GetParam();
  const Applied a = apply_all(keys(c.script));
  EXPECT_EQ(a.entry.view(), c.entry);
  EXPECT_EQ(a.entry.position, c.position);
  EXPECT_EQ(a.entry.insert, c.insert);
  EXPECT_EQ(a.beeps, c.beeps);
}

// Positions count characters from 0. In OverwriteReplaces, "abc" leaves position 3, two lefts give
// 1, and x replaces b and moves on to 2. Tab goes to the next multiple of 8, even from a multiple:
// 3 becomes 8, and 8 becomes 16. It writes blanks over the old text, or pushes the text right in
// insert mode. In CtrlDWithTextBeeps both Ctrl+D keys only beep, so c typed after Home replaces a
// and gives "cb".
const EditCase kEditCases[] = {
    {"Typing", U"abc", U"abc", 3, false, 0},
    {"OverwriteReplaces", U"abc<L><L>x", U"axc", 2, false, 0},
    {"InsertMovesTheRest", U"abc<L><L><Ins>x", U"axbc", 2, true, 0},
    {"InsertAtEnd", U"abc<Ins>x", U"abcx", 4, true, 0},
    {"CtrlRSwitchesInsert", U"abc<Home><^R>x<^R>y", U"xybc", 2, false, 0},
    {"BackspaceRemovesBefore", U"abc<L><BS>", U"ac", 1, false, 0},
    {"BackspaceAtStartTakesFirst", U"abc<Home><BS>", U"bc", 0, false, 0},
    {"BackspaceOnEmptyDoesNothing", U"<BS>", U"", 0, false, 0},
    {"BackspaceKeepsInsert", U"abc<Ins><BS>", U"ab", 2, true, 0},
    {"DelRemovesAt", U"abc<L><Del>", U"ab", 2, false, 0},
    {"DelAtEndDoesNothing", U"abc<Del>", U"abc", 3, false, 0},
    {"DelKeepsInsert", U"abc<Home><Ins><Del>", U"bc", 0, true, 0},
    {"LeftAtStartStays", U"<L>a", U"a", 1, false, 0},
    {"RightInsideMoves", U"ab<L><L><R>x", U"ax", 2, false, 0},
    {"RightAtEndAddsBlank", U"ab<R><R>c", U"ab  c", 5, false, 0},
    {"HomeAndCtrlK", U"abc<Home>x<End><^K>y", U"ybc", 1, false, 0},
    {"EndAndCtrlN", U"abc<Home><End>x<Home><^N>y", U"abcxy", 5, false, 0},
    {"CtrlEndRemovesToEnd", U"abcdef<Home><R><R><CE>", U"ab", 2, false, 0},
    {"CtrlERemovesToEnd", U"abcdef<L><L><^E>", U"abcd", 4, false, 0},
    {"EscRemovesAll", U"abc<L><Esc>x", U"x", 1, false, 0},
    {"CtrlURemovesAll", U"abc<^U>", U"", 0, false, 0},
    {"TabFromStart", U"<Tab>", U"        ", 8, false, 0},
    {"TabToNextMultiple", U"abc<Tab>x", U"abc     x", 9, false, 0},
    {"TabAtMultipleGoesToNext", U"abcdefgh<Tab>", U"abcdefgh        ", 16, false, 0},
    {"TabOverwrites", U"abcdefghij<Home><Tab>", U"        ij", 8, false, 0},
    {"TabInserts", U"abc<Home><Ins><Tab>", U"        abc", 8, true, 0},
    {"FunctionKeysIgnored", U"ab<F1>c<F12>", U"abc", 3, false, 0},
    {"FunctionKeyKeepsInsert", U"ab<L><Ins><F5>x", U"axb", 2, true, 0},
    {"OtherKeyBeeps", U"ab<Up>c", U"abc", 3, false, 1},
    {"OtherKeyKeepsInsert", U"ab<L><Ins><Up>x", U"axb", 2, true, 1},
    {"UnlistedControlBeeps", U"a<^A><^Z><^H>b", U"ab", 2, false, 3},
    {"CtrlDWithTextBeeps", U"ab<^D><Home><^D>c", U"cb", 1, false, 2},
    {"NonAsciiIsOneCharacter", U"\u20ac5<L><BS>", U"5", 0, false, 0},
    {"ControlCodesBeep", U"a\u0007\u001b\u0085b", U"ab", 2, false, 3},
};

// The row's name becomes part of the test name, so names must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, EditKeys, testing::ValuesIn(kEditCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Ctrl+D on an empty entry is the end of the input, as the terminal's end-of-file key is to
// bc or a shell; the end of the input itself ends any entry.
TEST(EndOfInputKeys, CtrlDEndsOnlyAnEmptyEntry) {
  LineEntry empty;
  EXPECT_EQ(apply(empty, control_key('D')), EditAction::InputEnded);
  // An entry typed and then cleared must behave like a fresh one: what counts is that it is empty
  // now, not that nothing was ever typed.
  LineEntry emptied = apply_all(keys(U"12<Esc>")).entry;
  EXPECT_EQ(apply(emptied, control_key('D')), EditAction::InputEnded);
  LineEntry typed = apply_all(keys(U"12")).entry;
  EXPECT_EQ(apply(typed, control_key('D')), EditAction::Beep);
  EXPECT_EQ(typed.view(), U"12");
  // Uses the same entry after the refused Ctrl+D, still holding "12", to show that EndOfInput does
  // not depend on the text.
  EXPECT_EQ(apply(typed, named_key(KeyCode::EndOfInput)), EditAction::InputEnded);
}

// Each moving and removing key ends insert mode; the others keep it.
struct ModeCase {
  const char* name;
  // A piece of script, not a Key, so that the test can append it to its common beginning.
  std::u32string_view key;
  bool insert_after;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class InsertMode : public testing::TestWithParam<ModeCase> {};

TEST_P(InsertMode, SwitchedOffOnlyByMovingAndRemovingKeys) {
  // Leaves position 3, in front of the c, with insert mode on. There is text on both sides, so
  // moves in either direction and both kinds of removal have something to act on.
  std::u32string script = U"ab cd<L><L><Ins>";
  script += GetParam().key;
  EXPECT_EQ(apply_all(keys(script)).entry.insert, GetParam().insert_after);
}

// Removing a single character with Backspace or Del keeps insert mode, while removing a stretch
// with Ctrl+End, Ctrl+E, Esc or Ctrl+U ends it. Enter ends it too; its own action is ignored by
// apply_all.
const ModeCase kModeCases[] = {
    {"Left", U"<L>", false},      {"Right", U"<R>", false},    {"Home", U"<Home>", false},
    {"CtrlK", U"<^K>", false},    {"End", U"<End>", false},    {"CtrlN", U"<^N>", false},
    {"CtrlLeft", U"<CL>", false}, {"CtrlB", U"<^B>", false},   {"CtrlRight", U"<CR>", false},
    {"CtrlF", U"<^F>", false},    {"CtrlEnd", U"<CE>", false}, {"CtrlE", U"<^E>", false},
    {"Esc", U"<Esc>", false},     {"CtrlU", U"<^U>", false},   {"Enter", U"<Enter>", false},
    {"Backspace", U"<BS>", true}, {"Del", U"<Del>", true},     {"Tab", U"<Tab>", true},
    {"Character", U"x", true},    {"Function", U"<F3>", true},
};

INSTANTIATE_TEST_SUITE_P(Table, InsertMode, testing::ValuesIn(kModeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Word moves over "foo bar,baz  q" and friends.
struct WordCase {
  const char* name;
  std::u32string_view script;
  int position;
};

void PrintTo(const WordCase& c, std::ostream* os) {
  *os << c.name;
}

class WordMoves : public testing::TestWithParam<WordCase> {};

// Only the final position is compared; the text is not checked here.
TEST_P(WordMoves, StopAtWordStarts) {
  EXPECT_EQ(apply_all(keys(GetParam().script)).entry.position, GetParam().position);
}

// In "foo bar,baz" the words start at 0, 4 and 8 and the text ends at 11. Going back from 11 gives
// 8, 4, 0 and then stays at 0, while going forward from 8 finds no further word and stops at 11.
// With two leading blanks, a move back from the first word goes to 0, although no word starts
// there. The accented letter separates words as a comma does, so the next word after it starts at
// 1.
const WordCase kWordCases[] = {
    {"PreviousFromEnd", U"foo bar,baz<CL>", 8},
    {"PreviousTwice", U"foo bar,baz<CL><CL>", 4},
    {"PreviousToFirstWord", U"foo bar,baz<CL><CL><CL>", 0},
    {"PreviousAtStartStays", U"foo bar,baz<CL><CL><CL><CL>", 0},
    {"PreviousFromInsideWord", U"foo bar<L><^B>", 4},
    {"PreviousOverLeadingBlanksToStart", U"  foo<CL><CL>", 0},
    {"PreviousSkipsTrailingBlanks", U"foo bar   <CL>", 4},
    {"NextFromStart", U"foo bar,baz<Home><CR>", 4},
    {"NextTwice", U"foo bar,baz<Home><CR><^F>", 8},
    {"NextPastLastWordToEnd", U"foo bar,baz<Home><CR><CR><CR>", 11},
    {"NextFromBlanks", U"  foo<Home><CR>", 2},
    {"DigitsAreWordCharacters", U"x 12ab-3<CL>", 7},
    {"NonAsciiIsNoWordCharacter", U"\u00e0b cd<Home><CR>", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, WordMoves, testing::ValuesIn(kWordCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- the 255-character limit ----------------------------------------------------------------

LineEntry entry_of_length(int length, int position) {
  // Sets the fields directly instead of typing, so a row can begin at any length and position. The
  // rows keep position no greater than length, and length no greater than 255. The insert flag is
  // left for the caller to set.
  LineEntry e;
  // Repeating digits make neighbouring characters differ, so a shift or overwrite by a refused key
  // would show in the comparison.
  for (int i = 0; i < length; ++i)
    e.text[static_cast<std::size_t>(i)] = U'0' + static_cast<char32_t>(i % 10);
  e.length = length;
  e.position = position;
  return e;
}

struct LimitCase {
  const char* name;
  int length;
  int position;
  bool insert;
  Key key;
  bool refused;
  int length_after;  // when not refused
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class EntryLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(EntryLimit, KeysThatWouldPassTheLimitAreRefused) {
  const LimitCase& c = GetParam();
  LineEntry e = entry_of_length(c.length, c.position);
  e.insert = c.insert;
  // Copied before the key is applied, since apply changes the entry in place and a refused key
  // must leave text, position and insert flag as they were.
  const LineEntry before = e;
  const EditAction action = apply(e, c.key);
  if (c.refused) {
    EXPECT_EQ(action, EditAction::Full);  // refused for the limit, not for the key
    EXPECT_EQ(e.view(), before.view());
    EXPECT_EQ(e.position, before.position);
    EXPECT_EQ(e.insert, before.insert);
  } else {
    // Edited is also the answer to a plain move, as RightInsideFullEntry shows.
    EXPECT_EQ(action, EditAction::Edited);
    EXPECT_EQ(e.length, c.length_after);
  }
}

// A key is refused when the resulting length would pass 255, not merely because the entry is full.
// Tab from 250 or 248 would reach 256 and is refused, while from 240 it reaches 248. Inserting 8
// blanks at 0 into 250 characters would make 258. Overwriting adds nothing while it stays inside
// the text: from 246 Tab reaches 248, so the length remains 252. The final 0 in refused rows is
// never read.
const LimitCase kLimitCases[] = {
    {"CharacterAtEndOfFullEntry", 255, 255, false, character_key(U'x'), true, 0},
    {"CharacterInsertedIntoFullEntry", 255, 10, true, character_key(U'x'), true, 0},
    {"CharacterOverwritingInFullEntry", 255, 10, false, character_key(U'x'), false, 255},
    {"LastCharacterFits", 254, 254, false, character_key(U'x'), false, 255},
    {"InsertedLastCharacterFits", 254, 0, true, character_key(U'x'), false, 255},
    {"RightAtEndOfFullEntry", 255, 255, true, named_key(KeyCode::Right), true, 0},
    {"RightInsideFullEntry", 255, 3, false, named_key(KeyCode::Right), false, 255},
    {"TabThatWouldPass255", 250, 250, false, named_key(KeyCode::Tab), true, 0},
    {"TabToPosition256", 248, 248, false, named_key(KeyCode::Tab), true, 0},
    {"TabToPosition248", 240, 240, false, named_key(KeyCode::Tab), false, 248},
    {"TabInsertingPastLimit", 250, 0, true, named_key(KeyCode::Tab), true, 0},
    {"TabOverwritingInFullEntry", 255, 0, false, named_key(KeyCode::Tab), false, 255},
    {"TabOverwritingPastEnd", 252, 246, false, named_key(KeyCode::Tab), false, 252},
};

INSTANTIATE_TEST_SUITE_P(Table, EntryLimit, testing::ValuesIn(kLimitCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- the text taken from an entry -----------------------------------------------------------

struct TextCase {
  const char* name;
  std::u32string_view entry;
  // An empty text is a valid result and differs from none: "" in quotes gives an empty string, a
  // bare comma gives none.
  std::optional<std::u32string_view> text;  // none: refused
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class TakeText : public testing::TestWithParam<TextCase> {};

TEST_P(TakeText, FromEntry) {
  const TextCase& c = GetParam();
  const std::optional<std::u32string> text = take_text(c.entry);
  // Has to be an ASSERT: it stops the test when only one side has a text, so *c.text below is read
  // only when it exists.
  ASSERT_EQ(text.has_value(), c.text.has_value());
  if (text) {
    EXPECT_EQ(*text, *c.text);
  }
}

// Outside quotes, blanks at both ends go, but tabs and line feeds are skipped only at the front,
// so "7\t" keeps its tab. A comma there refuses the entry. A quote counts only as the first
// character after the skipped ones; it keeps blanks and commas up to the closing quote or, lacking
// one, to the end. After a closing quote only blanks may follow.
const TextCase kTextCases[] = {
    {"BlanksAroundNumber", U"  12  ", U"12"},
    {"QuotedKeepsBlank", U"\"12 \"", U"12 "},
    {"UnclosedQuoteTakesRest", U"\"12 3", U"12 3"},
    {"UnclosedQuoteKeepsComma", U" \"1,2 ", U"1,2 "},
    {"CommaRefused", U"1,2", std::nullopt},
    {"TrailingCommaRefused", U"12,", std::nullopt},
    {"CommaFirstRefused", U"  ,", std::nullopt},
    {"QuotedThenLetterRefused", U"\"12\"x", std::nullopt},
    {"QuotedThenBlanks", U"\"12\"   ", U"12"},
    {"QuotedThenCommaRefused", U"\"12\" ,3", std::nullopt},
    {"EmptyQuotes", U"\"\"", U""},
    {"Empty", U"", U""},
    {"BlanksOnly", U"    ", U""},
    {"BlanksInsideKept", U" 1 5 ", U"1 5"},
    {"LeadingTabsAndLineFeedsSkipped", U"\t\n 7", U"7"},
    {"TrailingTabKept", U"7\t", U"7\t"},
    {"QuoteInsideIsOrdinary", U"a\"b", U"a\"b"},
    {"NonAscii", U" \u20ac ", U"\u20ac"},
};

INSTANTIATE_TEST_SUITE_P(Table, TakeText, testing::ValuesIn(kTextCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace console
