// Tests of the built program through pipes: whole sessions against transcript fixtures, the
// exit statuses, the break stop, keys sent as terminal bytes, residues against GMP, and a
// reader that goes away.
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <cstdlib>

#include "bignum/kernels.hpp"
#include "cell_characters.hpp"
#include "dialogue/texts.hpp"
#include "key_families.hpp"
#include "support/child_process.hpp"
#include "support/gmp_oracle.hpp"
#include "support/piped_program.hpp"
#include "support/screen_fixture.hpp"
#include "transcript_residues.hpp"

namespace {

constexpr std::chrono::seconds kDeadline(30);

struct Outcome {
  bool exited = false;  // ended by exit, not by a signal
  int status = -1;      // exit status, or 128 + the signal's number when killed
  bool timed_out = false;
  std::string output;
  std::string errors;
};

using test_support::PipedOutput;

struct RunOptions {
  PipedOutput output = PipedOutput::Pipe;
  bool input_closed = false;         // started with no standard input at all
  const char* input_path = nullptr;  // standard input opened from this path instead
  std::vector<std::string> arguments{};
  std::chrono::seconds limit = kDeadline;
};

// Runs the program with `input` on its standard input and collects its standard output and
// error, all under one deadline: a program that hangs is killed and reported as timed out.
Outcome run_residuo(const std::string& input, const RunOptions& options = {}) {
  test_support::PipedProgram program(test_support::program_under_test(RESIDUO_BINARY),
                                     {.arguments = options.arguments,
                                      .output = options.output,
                                      .input_closed = options.input_closed,
                                      .input_path = options.input_path,
                                      .capture_errors = true});
  program.send(input);
  program.close_input();
  const std::optional<int> status = program.wait_exit(options.limit);
  Outcome run;
  run.timed_out = !status.has_value();
  run.exited = status.has_value() && !program.killed_by_signal();
  run.status = status.value_or(-1);
  run.output = program.output();
  run.errors = program.errors();
  return run;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// The elapsed time is the one thing that differs between runs; fixtures write it as
// "tempo di calcolo: <number> secondi".
const std::string kTimePattern = std::string(dialogue::texts::kTimeLabel) + " <number> " +
                                 std::string(dialogue::texts::kTimeUnit);

// "tempo di calcolo:", a sign character, a number as the console writes it (digits with at most
// one point, perhaps a "D" exponent), " secondi".
bool is_time_line(const std::string& line) {
  const std::string label(dialogue::texts::kTimeLabel);
  const std::string unit = " " + std::string(dialogue::texts::kTimeUnit);
  if (line.size() < label.size() + 2 + unit.size() || line.rfind(label, 0) != 0 ||
      line.compare(line.size() - unit.size(), unit.size(), unit) != 0)
    return false;
  const char sign = line[label.size()];
  if (sign != ' ' && sign != '-') return false;
  const std::string number =
      line.substr(label.size() + 1, line.size() - label.size() - 1 - unit.size());
  const std::size_t exponent = number.find('D');
  const std::string mantissa = number.substr(0, exponent);
  int digit_count = 0;
  int points = 0;
  for (const char c : mantissa) {
    if (c >= '0' && c <= '9')
      ++digit_count;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  if (digit_count == 0 || points > 1 || (points == 1 && mantissa.back() == '.')) return false;
  if (exponent == std::string::npos) return true;
  const std::string power = number.substr(exponent + 1);
  return power.size() >= 3 && (power[0] == '+' || power[0] == '-') &&
         power.find_first_not_of("0123456789", 1) == std::string::npos;
}

std::string with_time_pattern(const std::string& transcript) {
  std::string result;
  for (const std::string& line : lines_of(transcript))
    result += (is_time_line(line) ? kTimePattern : line) + "\n";
  return result;
}

std::string fixture_path(const std::string& name) {
  return std::string(RESIDUO_TRANSCRIPTS) + "/" + name;
}

std::string fixture(const std::string& name) {
  std::ifstream file(fixture_path(name));
  EXPECT_TRUE(file) << "no fixture " << name;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Compares a transcript with its fixture; with RESIDUO_UPDATE_FIXTURES set, a fixture that
// exists and differs is rewritten instead.
void expect_transcript(const std::string& transcript, const std::string& name) {
  const std::string expected = fixture(name);
  if (transcript != expected && !expected.empty() && test_support::updating_fixtures()) {
    test_support::write_text_file(fixture_path(name), transcript);
    return;
  }
  EXPECT_EQ(transcript, expected);
}

const std::string kTitle =
    "------------------- calcolo del residuo di x^q (mod p) -------------------------";
const std::string kBanner = "\n" + kTitle + "\n\n";

std::string digits(char digit, int count) {
  return std::string(static_cast<std::size_t>(count), digit);
}

std::string repeated(const std::string& pattern, std::size_t length) {
  std::string text;
  while (text.size() < length)
    text += pattern;
  return text.substr(0, length);
}

// The pattern stands for the console's number texts and nothing else.
TEST(PipeTimeLine, PatternTakesNumberTextsOnly) {
  // The label, then what follows it; "@" stands for the unit.
  const auto time_line = [](const std::string& rest) {
    std::string line = std::string(dialogue::texts::kTimeLabel) + rest;
    const std::size_t unit = line.find('@');
    if (unit != std::string::npos) line.replace(unit, 1, dialogue::texts::kTimeUnit);
    return line;
  };
  for (const char* rest : {" 0 @", " .71875 @", " 1.2109375 @", "-.5 @", " 1.5D-16 @", " 1D+100 @"})
    EXPECT_TRUE(is_time_line(time_line(rest))) << time_line(rest);
  for (const char* rest : {" @", "  0 @", " 0  @", "0 @", " 1.2.3 @", " 1. @", " 1D5 @", " 1e+05 @",
                           " 0 @.", " 0 minuti"})
    EXPECT_FALSE(is_time_line(time_line(rest))) << time_line(rest);
}

// ---- whole sessions against fixtures --------------------------------------------------------

struct SessionCase {
  const char* fixture;
  std::string input;
  int status;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
  *os << c.fixture;
}

class PipedSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(PipedSession, TranscriptMatchesFixture) {
  const SessionCase& session = GetParam();
  const Outcome run = run_residuo(session.input);
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, session.status);
  expect_transcript(with_time_pattern(run.output), std::string(session.fixture) + ".txt");
  EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, PipedSession,
    ::testing::Values(SessionCase{"simple", "5\n3\n13\n\n", 0},
                      // Values below 2 for each number, an empty entry, and messages that fit on
                      // the entry's line, exactly fill it, or move to the next one.
                      SessionCase{
                          "refusals",
                          "1\n\n1aaaaaaaaaaaaaaaaaaa\n1bbbbbbbbbbbbbbb\n5\n0\n2\n1\n-7\n7\nN\n", 0},
                      // Digit errors for x, q and p; the key that ends each wait is a letter, a CR
                      // LF and an escape sequence.
                      SessionCase{"digit_error", "12a\nk7\n1 5\r\n\r\n2\n97x\n\x1b[A97\n\n", 0},
                      // Another calculation after "s" and after "S"; "si" ends the program.
                      SessionCase{"repeat", "2\n10\n1000\ns\n3\n4\n100\nS\n10\n3\n7\nsi\n", 0},
                      // An entry with a comma, in the entry form and in the question form.
                      SessionCase{"redo", "1,2\n\"12\"\n3\n5\na,b\n\n", 0},
                      // 255 digits each: entries over four screen lines, the residue over four.
                      SessionCase{"long",
                                  repeated("1234567890", 255) + "\n" + digits('9', 255) + "\n" +
                                      repeated("2718281828459045", 255) + "\n\n",
                                  0}),
    [](const ::testing::TestParamInfo<SessionCase>& param_info) {
      return std::string(param_info.param.fixture);
    });

// ---- the end of the input and the break stop ------------------------------------------------

struct EndCase {
  const char* label;
  std::string input;
  int status;
  std::string transcript;  // after the banner
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.label;
}

const std::string kXAccepted = " introdurre x : 5\n\n  ( cifre di x : 1 )\n";
const std::string kQAccepted = "\n introdurre q = 3\n\n  ( cifre di q : 1 )\n";

class SessionEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SessionEnd, StatusAndTranscript) {
  const Outcome run = run_residuo(GetParam().input);
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_EQ(run.output, kBanner + GetParam().transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, SessionEnd,
    ::testing::Values(
        EndCase{"InputEndsAtX", "", 1, " introdurre x :\n"},
        EndCase{"InputEndsAtQ", "5\n", 1, kXAccepted + "\n introdurre q =\n"},
        EndCase{"InputEndsAtP", "5\n3\n", 1, kXAccepted + kQAccepted + "\n\n introdurre p =\n"},
        EndCase{"CutOffEntryCountsAsEntered", "5", 1, kXAccepted + "\n introdurre q =\n"},
        EndCase{"InputEndsAfterValueRefusal", "1\n", 1,
                " introdurre x : 1   devi introdurre un valore di x maggiore di 1\n\n"
                " introdurre x :\n"},
        EndCase{"InputEndsInDigitErrorWait", "12a\n", 1,
                " introdurre x : 12a\n\n  ( cifre di x : 3 )\n\n"
                " hai digitato in modo non corretto :\n"
                " premi un tasto qualsiasi e quindi ridigita il numero;\n"},
        // Ctrl+D (byte 4) on an empty entry ends the input there, whatever follows it; with
        // text in the entry it is refused.
        EndCase{"CtrlDAtX",
                "\x04"
                "5\n3\n13\n\n",
                1, " introdurre x :\n"},
        EndCase{"CtrlDAfterTextAtX",
                "5\x04\n\x04"
                "3\n13\n\n",
                1, kXAccepted + "\n introdurre q =\n"},
        EndCase{"CtrlDOnEmptiedEntryAtP", "5\n3\n13\x1b\x04\n\n", 1,
                kXAccepted + kQAccepted + "\n\n introdurre p =\n"},
        // Ctrl+C (byte 3): the break stop, whatever follows it.
        EndCase{"BreakInEntry", "12\x03", 130,
                " introdurre x : 12*Break*\nHit any key to return to system\n"},
        EndCase{"BreakThenKeys", "12\x03x\n5\n3\n13\n\n", 130,
                " introdurre x : 12*Break*\nHit any key to return to system\n"},
        EndCase{"BreakInEmptyEntry", "\x03", 130,
                " introdurre x : *Break*\nHit any key to return to system\n"},
        EndCase{"BreakAtQ", "5\n7\x03", 130,
                kXAccepted + "\n introdurre q = 7*Break*\nHit any key to return to system\n"}),
    [](const ::testing::TestParamInfo<EndCase>& param_info) {
      return std::string(param_info.param.label);
    });

// The end of the input at the repeat question is an empty answer: the user declined. So is
// Ctrl+D there, whatever follows it.
TEST(PipeEnd, InputEndsAtRepeatQuestion) {
  for (const std::string input : {"5\n3\n13\n", "5\n3\n13", "5\n3\n13\n\x04s\n2\n"}) {
    SCOPED_TRACE(input);
    const Outcome run = run_residuo(input);
    ASSERT_FALSE(run.timed_out);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(with_time_pattern(run.output), fixture("simple.txt"));
  }
}

TEST(PipeEnd, BreakAtRepeatQuestion) {
  const Outcome run = run_residuo("5\n3\n13\n\x03");
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 130);
  std::string expected = fixture("simple.txt");
  expected.replace(expected.rfind(" ?\n"), 3, " ? *Break*\nHit any key to return to system\n");
  EXPECT_EQ(with_time_pattern(run.output), expected);
}

// ---- input lines longer than an entry --------------------------------------------------------

struct CutLineCase {
  const char* label;
  std::string input;
  std::string as_read;  // the input as the entries take it: every line cut to 255 characters
  int status;
  std::string errors;
};

void PrintTo(const CutLineCase& c, std::ostream* os) {
  *os << c.label;
}

class CutLine : public ::testing::TestWithParam<CutLineCase> {};

// Through a pipe nobody hears the beep of a key refused for a full entry: the transcript is the
// same as for the line cut to 255 characters, standard error names the line and how much of it
// was dropped, and a normal end has status 65.
TEST_P(CutLine, ToldOnStandardErrorAndInTheStatus) {
  const CutLineCase& c = GetParam();
  const Outcome run = run_residuo(c.input);
  const Outcome cut = run_residuo(c.as_read);
  ASSERT_FALSE(run.timed_out);
  ASSERT_FALSE(cut.timed_out);
  EXPECT_EQ(with_time_pattern(run.output), with_time_pattern(cut.output));
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(cut.errors, "");
}

std::string line_told(int line, int refused) {
  const std::string count =
      refused == 1 ? "1 carattere oltre i 255 di un numero, non letto"
                   : std::to_string(refused) + " caratteri oltre i 255 di un numero, non letti";
  return "residuo: riga " + std::to_string(line) + " dell'input: " + count + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, CutLine,
    ::testing::Values(
        CutLineCase{"LongestLine", digits('7', 255) + "\n3\n13\n\n",
                    digits('7', 255) + "\n3\n13\n\n", 0, ""},
        CutLineCase{"OneCharacterTooMany", digits('7', 256) + "\n3\n13\n\n",
                    digits('7', 255) + "\n3\n13\n\n", 65, line_told(1, 1)},
        CutLineCase{"ManyTooMany", "5\n3\n" + digits('7', 300) + "\n\n",
                    "5\n3\n" + digits('7', 255) + "\n\n", 65, line_told(3, 45)},
        CutLineCase{"TwoLines", digits('7', 256) + "\n" + digits('3', 257) + "\n13\n\n",
                    digits('7', 255) + "\n" + digits('3', 255) + "\n13\n\n", 65,
                    line_told(1, 1) + line_told(2, 2)},
        // Each line end counts once, whatever it is; a second calculation's lines count on.
        CutLineCase{
            "CarriageReturnLineFeeds", "5\r\n3\r\n13\r\ns\r2\n2\n" + digits('9', 258) + "\r\n\r\n",
            "5\r\n3\r\n13\r\ns\r2\n2\n" + digits('9', 255) + "\r\n\r\n", 65, line_told(7, 3)},
        // The input ends in the long line: it counts as entered, and is told at the end.
        CutLineCase{"LastLineWithoutLineEnd", "5\n3\n" + digits('7', 256),
                    "5\n3\n" + digits('7', 255), 65, line_told(3, 1)},
        // A refused entry is cut just the same; other ends keep their status.
        CutLineCase{"DigitErrorLine", "2" + digits('a', 255) + "\nk5\n3\n13\n\n",
                    "2" + digits('a', 254) + "\nk5\n3\n13\n\n", 65, line_told(1, 1)},
        CutLineCase{"BreakAfterTheLine", digits('7', 256) + "\x03", digits('7', 255) + "\x03", 130,
                    line_told(1, 1)},
        CutLineCase{"InputEndsAtQ", digits('7', 256) + "\n", digits('7', 255) + "\n", 1,
                    line_told(1, 1)}),
    [](const ::testing::TestParamInfo<CutLineCase>& param_info) {
      return std::string(param_info.param.label);
    });

// ---- keys as a terminal sends them ----------------------------------------------------------

struct EditCase {
  const char* label;
  std::string keys;        // typed at the x prompt, Enter included
  std::string entry_line;  // the prompt's screen line afterwards
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.label;
}

std::string edit_case_name(const ::testing::TestParamInfo<EditCase>& info) {
  return info.param.label;
}

class PipedKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(PipedKeys, EditTheEntry) {
  const Outcome run = run_residuo(GetParam().keys);
  ASSERT_FALSE(run.timed_out);
  const std::vector<std::string> lines = lines_of(run.output);
  ASSERT_GE(lines.size(), 4U) << run.output;
  EXPECT_EQ(lines[3], GetParam().entry_line);
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, PipedKeys,
    ::testing::Values(EditCase{"LeftOverwrites",
                               "12\x1b[D\x1b[D"
                               "9\n",
                               " introdurre x : 92"},
                      EditCase{"Ss3Left",
                               "12\x1bOD"
                               "9\n",
                               " introdurre x : 19"},
                      EditCase{"HomeInsert",
                               "12\x1b[H\x1b[2~"
                               "9\n",
                               " introdurre x : 912"},
                      EditCase{"HomeDelete", "123\x1b[1~\x1b[3~\n", " introdurre x : 23"},
                      // No screen to paint again in a pipe: Ctrl+L is refused like any
                      // other control key the entry does not know, and changes nothing.
                      EditCase{"CtrlLChangesNothing",
                               "12\x0c"
                               "3\n",
                               " introdurre x : 123"},
                      EditCase{"BackspaceBytes", "1234\x7f\b\n", " introdurre x : 12"},
                      EditCase{"LoneEscClears",
                               "99\x1b"
                               "5\n",
                               " introdurre x : 5"},
                      EditCase{"CtrlLeftWord",
                               "12 34\x1b[1;5D"
                               "9\n",
                               " introdurre x : 12 94"},
                      EditCase{"CtrlEndCuts", "1234\x1b[D\x1b[D\x1b[1;5F\n", " introdurre x : 12"},
                      EditCase{"FunctionKeyIgnored",
                               "1\x1bOP\x1b[15~"
                               "2\n",
                               " introdurre x : 12"},
                      EditCase{"Utf8Character", "2\xc3\xa9\xe2\x82\xac\n",
                               " introdurre x : 2\xc3\xa9\xe2\x82\xac"},
                      // What is not UTF-8 is a refused key: nothing enters the entry.
                      EditCase{"InvalidByteRefused",
                               "2\xff"
                               "3\n",
                               " introdurre x : 23"}),
    edit_case_name);

// The keys of every terminal family give the same entries through the pipe as on a terminal.
std::vector<EditCase> family_cases() {
  std::vector<EditCase> cases;
  cases.reserve(std::size(e2e::kFamilyKeys));
  for (const e2e::FamilyKeys& family : e2e::kFamilyKeys)
    cases.push_back({family.label, family.bytes + "#\n", " introdurre x : " + family.entry});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryTerminalFamily, PipedKeys, ::testing::ValuesIn(family_cases()),
                         edit_case_name);

// Characters that cannot take one cell of their own are "?" in the transcript, as on the
// terminal; printable accented letters stay as typed.
std::vector<EditCase> cell_character_cases() {
  std::vector<EditCase> cases;
  cases.reserve(std::size(e2e::kCellCharacters));
  for (const e2e::CellCharacters& row : e2e::kCellCharacters)
    cases.push_back({row.label, row.bytes + "\n", " introdurre x : " + row.shown});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(CellCharacters, PipedKeys, ::testing::ValuesIn(cell_character_cases()),
                         edit_case_name);

// ---- residues against GMP -------------------------------------------------------------------

// A number of `length` characters whose value is at least 2. With `leading_zeros`, up to a
// few zeros may come first.
std::string random_number(oracle::Random& random, int length, bool leading_zeros) {
  int zeros = 0;
  if (leading_zeros && length > 1 && random.below(8) == 0)
    zeros = random.between(1, std::min(length - 1, 9));
  std::string text =
      std::string(static_cast<std::size_t>(zeros), '0') + random.digits(length - zeros);
  if (length - zeros == 1 && text.back() == '1') text.back() = '2';
  return text;
}

int random_length(oracle::Random& random) {
  // The edges of the chunking (1, 7, 8, 14, 15, 255 digits) more often than the rest.
  static constexpr int kEdges[] = {1, 2, 7, 8, 14, 15, 21, 22, 63, 64, 70, 71, 254, 255};
  if (random.below(3) == 0) return kEdges[random.below(static_cast<int>(std::size(kEdges)))];
  return random.between(1, 255);
}

// x as a multiple of p (residue 0), when that still fits in 255 digits.
std::string multiple_of(const std::string& p, oracle::Random& random) {
  oracle::Mpz value(p);
  mpz_mul_ui(value.v, value.v, static_cast<unsigned long>(random.between(1, 1000)));
  std::string result = value.str();
  return result.size() <= 255 ? result : p;
}

TEST(PipeResidues, AgreeWithGmp) {
  oracle::Random random;
  constexpr int kCases = 300;
  std::vector<std::string> expected;
  std::vector<std::string> cases;
  std::string input;
  for (int i = 0; i < kCases; ++i) {
    const std::string p = random_number(random, random_length(random), false);
    std::string x = random_number(random, random_length(random), true);
    if (random.below(10) == 0) x = multiple_of(p, random);
    const std::string q = random_number(random, random_length(random), true);
    input += x + "\n" + q + "\n" + p + "\n" + (i + 1 < kCases ? "s\n" : "\n");
    expected.push_back(oracle::powm(x, q, p));
    cases.push_back("x=" + x + " q=" + q + " p=" + p);
  }
  // Hundreds of calculations: a slow (sanitizer) build gets more time.
  const Outcome run = run_residuo(input, {.limit = std::chrono::seconds(600)});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  const std::vector<e2e::Residue> residues = e2e::residues_of(run.output);
  ASSERT_EQ(residues.size(), expected.size());
  for (std::size_t i = 0; i < residues.size(); ++i) {
    EXPECT_EQ(residues[i].digits, expected[i]) << cases[i];
    EXPECT_EQ(residues[i].count_line,
              "  ( cifre del RESIDUO: " + std::to_string(expected[i].size()) + " )")
        << cases[i];
  }
}

// ---- output that cannot be written ----------------------------------------------------------

struct LostOutputCase {
  const char* label;
  PipedOutput output;
  bool input_closed;
  std::string input;
  std::string message;               // the line on standard error; empty: none
  const char* input_path = nullptr;  // standard input opened from this path instead of a pipe
};

void PrintTo(const LostOutputCase& c, std::ostream* os) {
  *os << c.label;
}

std::string sessions(int count) {
  std::string input;
  for (int i = 0; i < count; ++i)
    input += "5\n3\n13\ns\n";
  return input;
}

const std::string kWriteFailed = "residuo: scrittura sullo standard output non riuscita: ";

class LostOutput : public ::testing::TestWithParam<LostOutputCase> {};

// No transcript is lost silently: the program neither dies of SIGPIPE nor runs on through its
// input nor ends with a status that claims success. A closed or unusable stream is refused
// before any key is read.
TEST_P(LostOutput, EndsWithTheOutputStatus) {
  const LostOutputCase& lost = GetParam();
#ifdef RESIDUO_UNDER_WINE
  if (lost.input_closed || lost.input_path != nullptr) {
    GTEST_SKIP() << "wine gives a program started without standard input the null device in "
                    "its place, which nothing tells from an empty file; nor has it a /tmp";
  }
#endif
  const Outcome run = run_residuo(
      lost.input,
      {.output = lost.output, .input_closed = lost.input_closed, .input_path = lost.input_path});
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited) << "killed by a signal: " << run.status;
  EXPECT_EQ(run.status, 74);
  EXPECT_EQ(run.errors, lost.message);
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, LostOutput,
    ::testing::Values(
        // A reader that goes away needs no word; the status says the transcript was lost,
        // whether lines scrolled off on the way or only the last screen was left to write.
        LostOutputCase{"ReaderGoneDuringSessions", PipedOutput::ReaderGone, false, sessions(2000),
                       ""},
        LostOutputCase{"ReaderGoneBeforeTheLastScreen", PipedOutput::ReaderGone, false,
                       "5\n3\n13\n\n", ""},
        LostOutputCase{"DiskFull", PipedOutput::Full, false, "5\n3\n13\n\n",
                       kWriteFailed + "No space left on device\n"},
        LostOutputCase{"DiskFullDuringSessions", PipedOutput::Full, false, sessions(2000),
                       kWriteFailed + "No space left on device\n"},
        LostOutputCase{"OutputClosed", PipedOutput::Closed, false, "5\n3\n13\n\n",
                       "residuo: lo standard output non è aperto in scrittura\n"},
        LostOutputCase{"OutputReadOnly", PipedOutput::ReadOnly, false, "5\n3\n13\n\n",
                       "residuo: lo standard output non è aperto in scrittura\n"},
        LostOutputCase{"InputClosed", PipedOutput::Pipe, true, "",
                       "residuo: lo standard input non è aperto in lettura\n"},
        // residuo < /tmp: open for reading, but no read can succeed.
        LostOutputCase{"InputADirectory", PipedOutput::Pipe, false, "",
                       "residuo: lettura dello standard input non riuscita: Is a directory\n",
                       "/tmp"}),
    [](const ::testing::TestParamInfo<LostOutputCase>& param_info) {
      return std::string(param_info.param.label);
    });

}  // namespace

namespace {

// ---- the command line -----------------------------------------------------------------------

struct ArgumentCase {
  const char* label;
  std::vector<std::string> arguments{};
  int status;
  std::string output_start;  // what standard output begins with
  std::string errors;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
  *os << c.label;
}

class CommandLine : public ::testing::TestWithParam<ArgumentCase> {};

// Only --help and --version are known; anything else is refused with one line and status 2.
// None of them starts the dialogue: the keys waiting on standard input are never read.
TEST_P(CommandLine, AnswersWithoutTheDialogue) {
  const ArgumentCase& c = GetParam();
  const Outcome run = run_residuo("5\n3\n13\n\n", {.arguments = c.arguments});
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.output.substr(0, c.output_start.size()), c.output_start) << run.output;
  EXPECT_EQ(run.output.find(kTitle), std::string::npos) << "the dialogue started";
  EXPECT_EQ(run.errors, c.errors);
}

const std::string kUnknown = "residuo: argomento non riconosciuto: ";
const std::string kSeeHelp = " (residuo --help per l'uso)\n";
const std::string kHelpAlone = "residuo: --help va usato da solo, senza altri argomenti" + kSeeHelp;
const std::string kVersionAlone =
    "residuo: --version va usato da solo, senza altri argomenti" + kSeeHelp;

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        ArgumentCase{"Help", {"--help"}, 0, "uso: residuo [--help | --version]\n", ""},
        ArgumentCase{
            "Version", {"--version"}, 0, std::string("residuo ") + RESIDUO_VERSION + "\n", ""},
        ArgumentCase{"UnknownOption", {"-x"}, 2, "", kUnknown + "-x" + kSeeHelp},
        ArgumentCase{
            "UnknownOptionWithNumbers", {"5", "-x", "3", "13"}, 2, "", kUnknown + "-x" + kSeeHelp},
        // A negative number before "--" is an option residuo does not know.
        ArgumentCase{"NegativeNumber", {"-5", "3", "13"}, 2, "", kUnknown + "-5" + kSeeHelp},
        // --help and --version with anything else: the option is named, wherever it stands.
        ArgumentCase{"HelpWithMore", {"--help", "now"}, 2, "", kHelpAlone},
        ArgumentCase{"HelpWithNumbers", {"--help", "5", "3", "13"}, 2, "", kHelpAlone},
        ArgumentCase{"NumbersThenHelp", {"5", "3", "13", "--help"}, 2, "", kHelpAlone},
        ArgumentCase{"HelpAmongNumbers", {"5", "--help", "3", "13"}, 2, "", kHelpAlone},
        ArgumentCase{"NumbersThenVersion", {"5", "3", "13", "--version"}, 2, "", kVersionAlone},
        ArgumentCase{"HelpAndVersion", {"--help", "--version"}, 2, "", kHelpAlone},
        ArgumentCase{"VersionAndHelp", {"--version", "--help"}, 2, "", kVersionAlone},
        ArgumentCase{"HelpTwice", {"--help", "--help"}, 2, "", kHelpAlone},
        // An option residuo does not know is named first, whatever else is there.
        ArgumentCase{"HelpAndUnknown", {"--help", "-x"}, 2, "", kUnknown + "-x" + kSeeHelp},
        // After "--" it is an operand, and the operands' count is wrong.
        ArgumentCase{"HelpAfterDoubleDash",
                     {"5", "3", "13", "--", "--help"},
                     2,
                     "",
                     "residuo: servono tre numeri o nessuno (uso: residuo [--] x q p; residuo "
                     "--help per il resto)\n"},
        ArgumentCase{
            "EscapeSequence", {"-\x1b]0;title\x07"}, 2, "", kUnknown + "-?]0;title?" + kSeeHelp}),
    [](const ::testing::TestParamInfo<ArgumentCase>& param_info) {
      return std::string(param_info.param.label);
    });

#ifndef RESIDUO_UNDER_WINE
// Nothing large lives on the stack: a session and a calculation from the command line run with
// a stack of 256 KiB.
TEST(SmallStack, SessionAndCalculationRun) {
  if (test_support::emulated()) GTEST_SKIP() << "the shell would run under the emulator too";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"5", "3", "13"}}) {
    std::vector<std::string> shell = {"-c", R"(ulimit -s 256 && exec "$0" "$@")",
                                      test_support::program_under_test(RESIDUO_BINARY)};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    test_support::PipedProgram program("/bin/sh", {.arguments = shell, .capture_errors = true});
    program.send("5\n3\n13\n\n");
    program.close_input();
    ASSERT_EQ(program.wait_exit(kDeadline), 0) << program.errors();
    if (arguments.empty()) {
      EXPECT_EQ(with_time_pattern(program.output()), fixture("simple.txt"));
    } else {
      EXPECT_EQ(program.output(), "8\n");
    }
  }
}
#endif

// ---- one calculation from the command line ---------------------------------------------------

struct OneShotCase {
  const char* label;
  std::vector<std::string> arguments;
  int status;
  std::string output;
  std::string errors;
};

void PrintTo(const OneShotCase& c, std::ostream* os) {
  *os << c.label;
}

class OneShot : public ::testing::TestWithParam<OneShotCase> {};

const std::string kOperandCount =
    "residuo: servono tre numeri o nessuno (uso: residuo [--] x q p; residuo --help per il "
    "resto)\n";

// The residue alone on standard output, or one line on standard error and nothing on standard
// output; standard input is never read (here it is not even open).
TEST_P(OneShot, PrintsTheResidueOrOneLine) {
  const OneShotCase& c = GetParam();
#ifdef RESIDUO_UNDER_WINE
  const bool input_closed = false;  // wine gives a closed standard input the null device
#else
  const bool input_closed = true;
#endif
  const Outcome run = run_residuo("", {.input_closed = input_closed, .arguments = c.arguments});
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(run.errors, c.errors);
}

// An operand refused: status 65, nothing on standard output, one line on standard error.
OneShotCase refused(const char* label, std::vector<std::string> arguments,
                    const std::string& message) {
  return {label, std::move(arguments), 65, "", "residuo: " + message + "\n"};
}

OneShotCase usage_refused(const char* label, std::vector<std::string> arguments) {
  return {label, std::move(arguments), 2, "", kOperandCount};
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, OneShot,
    ::testing::Values(
        OneShotCase{"ThirtyNineDigits",
                    {"3", "1000", "340282366920938463463374607431768211507"},
                    0,
                    "215260759498095060164994204578713235147\n",
                    ""},
        OneShotCase{"ZeroResidue", {"13", "3", "13"}, 0, "0\n", ""},
        OneShotCase{"LeadingZeros", {"0005", "0003", "00000013"}, 0, "8\n", ""},
        OneShotCase{"AfterDoubleDash", {"--", "5", "3", "13"}, 0, "8\n", ""},
        OneShotCase{"LongestOperands",
                    {digits('9', 255), digits('8', 255), digits('7', 255)},
                    0,
                    oracle::powm(digits('9', 255), digits('8', 255), digits('7', 255)) + "\n",
                    ""},
        refused("LetterInQ", {"5", "12a", "13"}, "q deve avere solo cifre decimali: 12a"),
        refused("BlankInP", {"5", "3", "1 3"}, "p deve avere solo cifre decimali: 1 3"),
        refused("XOne", {"1", "3", "13"}, "x deve essere un numero maggiore di 1: 1"),
        refused("PWorthOne", {"5", "3", "0000001"},
                "p deve essere un numero maggiore di 1: 0000001"),
        refused("NegativeAfterDoubleDash", {"--", "-5", "3", "13"},
                "x deve essere un numero maggiore di 1: -5"),
        refused("EscapeSequence", {"5", "3", "13\x1b[2J"},
                "p deve avere solo cifre decimali: 13?[2J"),
        refused("TooLong", {"5", digits('3', 256), "13"}, "q ha più di 255 caratteri"),
        // The first operand refused is the one named.
        refused("AllRefused", {"x", "1", digits('3', 256)},
                "x deve essere un numero maggiore di 1: x"),
        usage_refused("NoOperandAfterDoubleDash", {"--"}), usage_refused("OneOperand", {"now"}),
        usage_refused("TwoOperands", {"5", "3"}),
        usage_refused("FourOperands", {"5", "3", "13", "7"})),
    [](const ::testing::TestParamInfo<OneShotCase>& param_info) {
      return std::string(param_info.param.label);
    });

struct OneShotOutputCase {
  const char* label;
  PipedOutput output;
  std::string errors;
};

void PrintTo(const OneShotOutputCase& c, std::ostream* os) {
  *os << c.label;
}

class OneShotLostOutput : public ::testing::TestWithParam<OneShotOutputCase> {};

// A residue that cannot be written is an output failure, as for the dialogue's transcript: no
// SIGPIPE, status 74, a line on standard error unless the reader simply went away.
TEST_P(OneShotLostOutput, EndsWithTheOutputStatus) {
  const Outcome run = run_residuo("", {.output = GetParam().output, .arguments = {"5", "3", "13"}});
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited) << "killed by a signal: " << run.status;
  EXPECT_EQ(run.status, 74);
  EXPECT_EQ(run.errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OneShotLostOutput,
    ::testing::Values(OneShotOutputCase{"ReaderGone", PipedOutput::ReaderGone, ""},
                      OneShotOutputCase{"DiskFull", PipedOutput::Full,
                                        kWriteFailed + "No space left on device\n"}),
    [](const ::testing::TestParamInfo<OneShotOutputCase>& param_info) {
      return std::string(param_info.param.label);
    });

// The manual as the system has it: the manual page, or the README that comes with residuo.exe.
#ifdef RESIDUO_UNDER_WINE
constexpr std::string_view kManual = "Il manuale completo: README.txt";
#else
constexpr std::string_view kManual = "Il manuale completo: man residuo";
#endif

// The usage names the manual and fits an 80-column terminal.
TEST(CommandLineHelp, FitsTheScreenAndNamesTheManual) {
  const Outcome run = run_residuo("", {.arguments = {"--help"}});
  for (const std::string& line : lines_of(run.output))
    EXPECT_LE(line.size(), 80U) << line;
  EXPECT_NE(run.output.find(kManual), std::string::npos);
}

// ---- RESIDUO_KERNELS --------------------------------------------------------------------------

// RESIDUO_KERNELS set for the programs started while alive.
class KernelsVariable {
 public:
  explicit KernelsVariable(const char* value) { setenv("RESIDUO_KERNELS", value, 1); }
  KernelsVariable(const KernelsVariable&) = delete;
  KernelsVariable& operator=(const KernelsVariable&) = delete;
  ~KernelsVariable() { unsetenv("RESIDUO_KERNELS"); }
};

struct KernelsCase {
  const char* label;
  const char* value;
  bool refused;        // refused before the dialogue, with `errors` and status 2
  std::string errors;  // standard error of a refusal
  bool vector_only =
      false;  // refused (with the vector refusal) where the vector kernels cannot run
};

void PrintTo(const KernelsCase& c, std::ostream* os) {
  *os << c.label;
}

const std::string kVectorRefusal =
    "residuo: RESIDUO_KERNELS=vector: i calcoli vettoriali (AVX2 e FMA) non ci sono in questa "
    "versione o su questo processore\n";
const std::string kUnknownKernels = "residuo: valore di RESIDUO_KERNELS non riconosciuto: ";

class KernelsChoice : public ::testing::TestWithParam<KernelsCase> {};

// A calculation with 255-digit entries and a p whose top chunk is 1 (the most passes, and a
// final correction) gives GMP's residue whatever the kernels; a value residuo does not know, or
// vector where it cannot run, ends it with one line and the usage status before the dialogue.
TEST_P(KernelsChoice, ComputesOrRefuses) {
  const KernelsCase& c = GetParam();
  // Whether the program can take the vector kernels: the same build for the same processor can
  // where this test can; a program under an emulator is built for another processor, which has
  // none.
  const bool vector_there = bignum::vector_kernels_supported() && !test_support::emulated();
  const bool refused = c.refused || (c.vector_only && !vector_there);
  // Built in place: GCC 12 warns falsely (-Wrestrict) on a literal plus a long string here.
  std::string x(255, '3');
  x.front() = '7';
  x.back() = '1';
  const std::string q(255, '9');
  std::string p(255, '0');
  p.front() = '1';
  p.replace(251, 4, "1234");
  const KernelsVariable variable(c.value);
  const Outcome run = run_residuo(x + "\n" + q + "\n" + p + "\n\n");
  ASSERT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited);
  if (refused) {
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.vector_only ? kVectorRefusal : c.errors);
    return;
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  const std::vector<e2e::Residue> residues = e2e::residues_of(run.output);
  ASSERT_EQ(residues.size(), 1U) << run.output;
  EXPECT_EQ(residues[0].digits, oracle::powm(x, q, p));
}

INSTANTIATE_TEST_SUITE_P(
    Values, KernelsChoice,
    ::testing::Values(KernelsCase{"Empty", "", false, ""},
                      KernelsCase{"Portable", "portable", false, ""},
                      KernelsCase{"Vector", "vector", false, "", true},
                      KernelsCase{"Unknown", "avx512", true,
                                  kUnknownKernels + "avx512 (portable o vector)\n"},
                      KernelsCase{"EscapeSequence", "\x1b[2J", true,
                                  kUnknownKernels + "?[2J (portable o vector)\n"}),
    [](const ::testing::TestParamInfo<KernelsCase>& param_info) {
      return std::string(param_info.param.label);
    });

// Random triples of 1 to 255 digits, leading zeros included, through the command line give
// GMP's residues with the kernels chosen automatically and with each set forced.
TEST(OneShotResidues, AgreeWithGmpOnEveryKernelSet) {
  oracle::Random random(31);
  std::vector<const char*> kernel_sets = {"", "portable"};
  if (bignum::vector_kernels_supported() && !test_support::emulated())
    kernel_sets.push_back("vector");
  constexpr int kCasesPerSet = 40;
  for (const char* kernels : kernel_sets) {
    const KernelsVariable variable(kernels);
    for (int i = 0; i < kCasesPerSet; ++i) {
      const std::string p = random_number(random, random_length(random), true);
      std::string x = random_number(random, random_length(random), true);
      if (random.below(10) == 0) x = multiple_of(p, random);
      const std::string q = random_number(random, random_length(random), true);
      const std::string label =
          std::string("RESIDUO_KERNELS=") + kernels + " x=" + x + " q=" + q + " p=" + p;
      const Outcome run = run_residuo("", {.arguments = {x, q, p}});
      ASSERT_FALSE(run.timed_out) << label;
      EXPECT_EQ(run.status, 0) << label;
      EXPECT_EQ(run.output, oracle::powm(x, q, p) + "\n") << label;
      EXPECT_EQ(run.errors, "") << label;
    }
  }
}

}  // namespace
