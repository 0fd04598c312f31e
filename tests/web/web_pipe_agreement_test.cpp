// The browser build's pipe program under node against the native program: the same random
// sessions (calculations of 1 to 255 digits, refused values and digits, unreadable entries,
// editing keys as terminals send them, other calculations) give the same bytes and the same
// status, the time line aside.
#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/gmp_oracle.hpp"
#include "support/piped_program.hpp"

namespace {

struct Outcome {
  std::optional<int> status;
  std::string output;
};

Outcome run(const char* program, const std::string& input) {
  test_support::PipedProgram piped(program);
  piped.send(input);
  piped.close_input();
  Outcome result;
  result.status = piped.wait_exit(std::chrono::seconds(300));
  result.output = piped.output();
  return result;
}

// The seconds a calculation took are the one thing two runs may differ in.
std::string without_times(const std::string& transcript) {
  std::istringstream lines(transcript);
  std::string result;
  for (std::string line; std::getline(lines, line);)
    result +=
        (line.rfind("tempo di calcolo:", 0) == 0 ? "tempo di calcolo: <masked>" : line) + "\n";
  return result;
}

int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Keys that leave the entry's text as it was, in the forms terminals send them: a move there
// and back, Ins twice, a function key (ignored), a key that beeps.
constexpr const char* kNeutralKeys[] = {
    "\x1b[D\x1b[C",   "\x1bOD\x1bOC", "\x1b[H\x1b[F", "\x1b[1~\x1b[4~", "\x0b\x0e",
    "\x1b[2~\x1b[2~", "\x12\x12",     "\x1bOP",       "\x1b[15~",       "\x1b[A"};
// Typing that is undone: a character and Backspace, a text and Esc or Ctrl+U.
constexpr const char* kUndone[] = {"9\x7f", "x\b", "ab\x1b", "12,3\x15"};

// Entries the dialogue refuses, each with what follows it: a digit error waits for a key.
constexpr const char* kRefusals[] = {"0\n",    "1\n",       "-7\n",      "\n",      "1aaa\n",
                                     "12a\nk", "1 5\n\n",   "&H1F\nq",   "2.5%\n ", "1E400\n\x1b[A",
                                     "1,2\n",  "\"12\"x\n", "\xc3\xa9\n"};

std::string random_digits(oracle::Random& random) {
  // The edges of the chunking more often than the rest.
  static constexpr int kEdges[] = {1, 2, 7, 8, 14, 15, 21, 22, 254, 255};
  const int length =
      random.below(3) == 0 ? kEdges[random.below(std::size(kEdges))] : random.between(1, 255);
  std::string text = random.any_digits(length);
  // At least 2, leading zeros aside.
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string::npos || std::string_view(text).substr(first) == "1") text.back() = '7';
  return text;
}

// One number as typed until the dialogue takes it: sometimes refused entries first, then the
// digits, perhaps with keys on the way that leave them as they are, and Enter.
std::string random_number_entry(oracle::Random& random) {
  std::string typed;
  for (int refusals = random.below(4) == 0 ? random.between(1, 2) : 0; refusals > 0; --refusals)
    typed += kRefusals[random.below(std::size(kRefusals))];
  const std::string digits = random_digits(random);
  if (random.below(3) == 0) typed += kUndone[random.below(std::size(kUndone))];
  const int edits = random.below(2) == 0 ? random.between(1, 4) : 0;
  std::size_t typed_digits = 0;
  for (int edit = 0; edit < edits; ++edit) {
    // Moves there and back need a character before the cursor to come back to.
    const auto upto = static_cast<std::size_t>(random.between(
        static_cast<int>(std::max<std::size_t>(typed_digits, 1)), static_cast<int>(digits.size())));
    typed += digits.substr(typed_digits, upto - typed_digits);
    typed_digits = upto;
    typed += kNeutralKeys[random.below(std::size(kNeutralKeys))];
  }
  typed += digits.substr(typed_digits);
  // Tab at the end adds blanks, which the entry's text drops (or beeps at 255 characters).
  if (random.below(8) == 0) typed += "\t";
  return typed + "\n";
}

TEST(WebPipeAgreement, RandomSessionsGiveTheNativeBytes) {
  oracle::Random random(23);
  constexpr int kSessions = 3;
  constexpr int kCalculations = 100;
  for (int session = 0; session < kSessions; ++session) {
    std::string input;
    for (int i = 0; i < kCalculations; ++i) {
      for (int entry = 0; entry < 3; ++entry)
        input += random_number_entry(random);
      // Now and then an answer the repeat question cannot read first.
      if (random.below(10) == 0) input += "a,b\n";
      input += random.below(2) == 0 ? "s\n" : "S\n";
    }
    // The last session ends in the break stop, the others at the end of their input.
    if (session == kSessions - 1) input += "12\x03x";
    const Outcome native = run(RESIDUO_NATIVE, input);
    const Outcome web = run(RESIDUO_WEB_PIPE, input);
    ASSERT_TRUE(native.status.has_value());
    ASSERT_TRUE(web.status.has_value()) << "the web program did not end";
    EXPECT_EQ(web.status, native.status) << "session " << session;
    EXPECT_EQ(without_times(web.output), without_times(native.output)) << "session " << session;
    EXPECT_EQ(count_of(native.output, "RESIDUO :"), kCalculations) << "session " << session;
  }
}

}  // namespace
