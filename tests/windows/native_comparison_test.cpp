// The Windows program against the native one on the same input, byte for byte: random sessions
// of calculations whose entries carry edits, escape sequences, CR LF line ends, the byte 1A,
// bytes that are not UTF-8, letters and commas. Only the measured time may differ.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gmp_oracle.hpp"
#include "support/piped_program.hpp"

namespace {

struct Session {
  std::optional<int> status;
  std::string output;
  std::string errors;
};

Session run_program(const std::string& program, const std::string& input) {
  test_support::PipedProgram child(program, {.capture_errors = true});
  child.send(input);
  child.close_input();
  Session result;
  result.status = child.wait_exit(std::chrono::seconds(300));
  result.output = child.output();
  result.errors = child.errors();
  return result;
}

// The transcript with the one line that measures time, which no two runs need agree on, cut
// to its label.
std::string without_times(const std::string& transcript) {
  const std::string label = "tempo di calcolo:";
  std::string result;
  std::size_t start = 0;
  while (start < transcript.size()) {
    std::size_t end = transcript.find('\n', start);
    end = end == std::string::npos ? transcript.size() : end + 1;
    const std::string line = transcript.substr(start, end - start);
    result += line.rfind(label, 0) == 0 ? label + "\n" : line;
    start = end;
  }
  return result;
}

// A number for an entry, at least 2, typed with cursor keys that leave it as it is, and ended
// by a line feed, a CR LF or a lone CR.
std::string entry(oracle::Random& random) {
  static const std::vector<std::string> kUnchanging = {"\x1b[D\x1b[C", "\x1b[H\x1b[F",
                                                       "\x1b[2~\x1b[2~", "\x1bOD\x1bOC"};
  const int length = random.below(8) == 0 ? 255 : random.between(1, 40);
  std::string text = length == 1 ? std::to_string(random.between(2, 9)) : random.digits(length);
  if (random.below(4) == 0) {
    const auto at = static_cast<std::size_t>(random.between(1, static_cast<int>(text.size())));
    text.insert(at, kUnchanging[static_cast<std::size_t>(random.below(4))]);
  }
  static const std::vector<std::string> kLineEnds = {"\n", "\n", "\r\n", "\r"};
  return text + kLineEnds[static_cast<std::size_t>(random.below(4))];
}

void expect_same_run(const std::string& input) {
  const Session native = run_program(RESIDUO_NATIVE_BINARY, input);
  const Session windows = run_program(RESIDUO_BINARY, input);
  ASSERT_TRUE(native.status.has_value());
  ASSERT_TRUE(windows.status.has_value());
  EXPECT_EQ(*windows.status, *native.status);
  EXPECT_EQ(without_times(windows.output), without_times(native.output));
  EXPECT_EQ(windows.errors, native.errors);
}

int results_in(const std::string& transcript) {
  int results = 0;
  for (std::size_t at = 0; (at = transcript.find("RESIDUO :", at)) != std::string::npos; ++at)
    ++results;
  return results;
}

// A hundred calculations a session, three sessions.
class NativeComparison : public ::testing::TestWithParam<int> {};

TEST_P(NativeComparison, SameTranscriptAndStatus) {
  oracle::Random random(static_cast<std::uint64_t>(GetParam()));
  constexpr int kCalculations = 100;
  std::string input;
  for (int i = 0; i < kCalculations; ++i) {
    for (int e = 0; e < 3; ++e)
      input += entry(random);
    input += i + 1 < kCalculations ? "s\n" : "\n";
  }
  expect_same_run(input);
  // Every calculation must reach its result, or the comparison would say little.
  EXPECT_EQ(results_in(run_program(RESIDUO_NATIVE_BINARY, input).output), kCalculations);
}

INSTANTIATE_TEST_SUITE_P(RandomSessions, NativeComparison, ::testing::Range(0, 3));

// Bytes a Windows C runtime treats as its own (1A ends a text-mode input; CR LF is one line
// end in text mode), bytes that are not UTF-8, keys in every form, the break stop.
class OddInput : public ::testing::TestWithParam<std::string> {};

TEST_P(OddInput, SameTranscriptAndStatus) {
  expect_same_run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Bytes, OddInput,
                         ::testing::Values("5\x1a"
                                           "3\n3\n13\n\n",
                                           "\x1a\n5\n3\n13\n\n", "5\r\n3\r\n13\r\n\r\n",
                                           "5\r3\r13\r\r",
                                           "\xff\xfe"
                                           "5\n3\n13\n\n",
                                           "\xc3\xa8\n\n5\n3\n13\n\n",
                                           "12\x1b[D\x1b[D9\x1b[3~\n3\n13\n\n", "12\x03",
                                           "5\n3\n13\ns\n\x03", "1\n0\n-7\n7\n2\n1,2\n\n",
                                           std::string("5\0"
                                                       "3\n3\n13\n\n",
                                                       10),
                                           "5\n3\n13"));

}  // namespace
