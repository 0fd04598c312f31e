// Faults against the built program at every point where it waits: the input ends, the
// terminal hangs up, SIGTERM or SIGHUP arrives. In each case the program must have been idle
// while it waited (no CPU time), must end within a second with the documented status, and in a
// terminal that is still there must leave it restored (main screen, cursor shown).
// Used with pipes, SIGTERM and SIGHUP kill the program as they kill any filter.
#include <chrono>
#include <csignal>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "piped_program.hpp"
#include "pty_terminal.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::PipedProgram;
using e2e::PtyTerminal;

constexpr auto kEndWithin = 1000ms;
constexpr auto kIdleSpan = 500ms;
// A tick is 10 ms: two ticks over half a second is at most 4% of a core, far from a loop that
// polls, and leaves room for the one wakeup that a signal or a hangup costs.
constexpr long kIdleTicks = 2;

constexpr int kExitDeclined = 0;
constexpr int kExitEnded = 1;
constexpr int kExitBreak = 130;

// A point where the program waits, the keys that lead there, and a text that shows it got
// there.
struct WaitPoint {
  const char* label;
  std::string keys;
  std::string shows;
  int status_when_input_ends;
};

const WaitPoint kWaitPoints[] = {
    {"EntryOfX", "", " introdurre x :", kExitEnded},
    {"EntryOfQWithText", "5\n7", " introdurre q = 7", kExitEnded},
    {"EntryOfP", "5\n3\n", " introdurre p =", kExitEnded},
    {"KeyWaitAfterDigitError", "12a\n", " premi un tasto qualsiasi e quindi ridigita il numero;",
     kExitEnded},
    {"RepeatQuestion", "5\n3\n13\n", "se vuoi uscire devi premere solo il tasto Invio",
     kExitDeclined},  // the end of input is the empty answer
    {"KeyWaitOfBreakStop", "12\x03", "Hit any key to return to system", kExitBreak},
};

enum class Fault { InputEnds, Hangup, Sigterm, Sighup };

struct FaultCase {
  WaitPoint point;
  Fault fault;
};

std::string fault_name(Fault fault) {
  switch (fault) {
    case Fault::InputEnds:
      return "InputEnds";
    case Fault::Hangup:
      return "Hangup";
    case Fault::Sigterm:
      return "Sigterm";
    case Fault::Sighup:
      return "Sighup";
  }
  return "?";
}

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.point.label << " " << fault_name(c.fault);
}

std::string case_name(const testing::TestParamInfo<FaultCase>& info) {
  return std::string(info.param.point.label) + "_" + fault_name(info.param.fault);
}

// On a terminal every fault ends the program through its own exit path.
int expected_terminal_status(const FaultCase& c) {
  return c.fault == Fault::InputEnds ? c.point.status_when_input_ends : kExitEnded;
}

// Used with pipes, the program leaves SIGTERM and SIGHUP their usual effect, like any filter:
// it is killed by the signal.
int expected_pipe_status(const FaultCase& c) {
  switch (c.fault) {
    case Fault::Sigterm:
      return 128 + SIGTERM;
    case Fault::Sighup:
      return 128 + SIGHUP;
    default:
      return c.point.status_when_input_ends;
  }
}

std::vector<FaultCase> cases_for(std::initializer_list<Fault> faults) {
  std::vector<FaultCase> cases;
  for (const WaitPoint& point : kWaitPoints)
    for (const Fault fault : faults)
      cases.push_back({point, fault});
  return cases;
}

// Strikes the program with a signal, or ends its input side (the pipe's or the terminal's)
// through `end_input`.
template <typename Program>
void strike(const Program& program, Fault fault, const std::function<void()>& end_input) {
  switch (fault) {
    case Fault::Sigterm:
      program.signal(SIGTERM);
      break;
    case Fault::Sighup:
      program.signal(SIGHUP);
      break;
    default:
      end_input();
      break;
  }
}

// ---- through pipes --------------------------------------------------------------------------

class PipeFault : public testing::TestWithParam<FaultCase> {};

TEST_P(PipeFault, EndsPromptlyWithItsStatus) {
  const FaultCase& c = GetParam();
  PipedProgram program(RESIDUO_BINARY);
  program.send(c.point.keys);
  ASSERT_TRUE(program.wait_idle()) << "the program never waited for input";
  EXPECT_LE(e2e::ticks_over(program.pid(), kIdleSpan), kIdleTicks) << "busy while waiting";

  const auto fault_time = std::chrono::steady_clock::now();
  strike(program, c.fault, [&] { program.close_input(); });
  const std::optional<int> status = program.wait_exit(kEndWithin);
  ASSERT_TRUE(status.has_value()) << "still running a second after the fault";
  EXPECT_LE(std::chrono::steady_clock::now() - fault_time, kEndWithin);
  EXPECT_EQ(*status, expected_pipe_status(c));
  // When the input ends, the last screen is written as the program ends: it shows where the
  // input stopped.
  if (c.fault == Fault::InputEnds) {
    EXPECT_NE(program.output().find(c.point.shows), std::string::npos) << program.output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    AtEveryWait, PipeFault,
    testing::ValuesIn(cases_for({Fault::InputEnds, Fault::Sigterm, Fault::Sighup})), case_name);

// ---- in a terminal --------------------------------------------------------------------------

// Waits until the program shows `text` and sleeps in its wait for a key.
bool waiting_with(PtyTerminal& terminal, const std::string& text) {
  if (!terminal.wait_for_text(text)) return false;
  for (int sample = 0; sample < 100; ++sample) {
    terminal.wait_until([] { return false; }, 20ms);
    if (e2e::process_state(terminal.pid()) == 'S' && e2e::process_state(terminal.pid()) == 'S')
      return true;
  }
  return false;
}

class TerminalFault : public testing::TestWithParam<FaultCase> {};

TEST_P(TerminalFault, EndsPromptlyWithItsStatus) {
  const FaultCase& c = GetParam();
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(terminal.wait_for_text(" introdurre x :"));
  for (const char key : c.point.keys) {
    if (key == '\x03') {
      terminal.unichar('c', VTERM_MOD_CTRL);
    } else {
      terminal.type(std::string(1, key));
    }
  }
  ASSERT_TRUE(waiting_with(terminal, c.point.shows)) << terminal.screen_text();
  EXPECT_LE(e2e::ticks_over(terminal.pid(), kIdleSpan), kIdleTicks) << "busy while waiting";

  const auto fault_time = std::chrono::steady_clock::now();
  strike(terminal, c.fault, [&] { terminal.close_master(); });
  const std::optional<int> status = terminal.wait_exit(kEndWithin);
  ASSERT_TRUE(status.has_value()) << "still running a second after the fault";
  EXPECT_LE(std::chrono::steady_clock::now() - fault_time, kEndWithin);
  EXPECT_EQ(*status, expected_terminal_status(c));
  if (c.fault != Fault::Hangup) {
    EXPECT_FALSE(terminal.alternate_screen()) << "left on the alternate screen";
    EXPECT_TRUE(terminal.cursor_visible()) << "left with the cursor hidden";
    EXPECT_NE(terminal.screen_text().find(c.point.shows), std::string::npos)
        << terminal.screen_text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    AtEveryWait, TerminalFault,
    testing::ValuesIn(cases_for({Fault::Hangup, Fault::Sigterm, Fault::Sighup})), case_name);

}  // namespace
