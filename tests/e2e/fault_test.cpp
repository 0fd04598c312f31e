// Faults against the built program at every point where it waits: the input ends, the
// terminal hangs up, a signal arrives, alone or followed by a storm of them. At each wait the
// program must be idle (no CPU time), measured once per wait point on pipes and in a terminal;
// after each fault it must end within a second with the documented status, and in a terminal
// that is still there must leave it restored (main screen, cursor shown, bracketed paste off,
// the modes it had: lines, echo, signals).
// Used with pipes, signals kill the program as they kill any filter.
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/piped_program.hpp"
#include "support/pty_terminal.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::PipedProgram;
using test_support::PtyTerminal;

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

// How a fault strikes and what it must give. A signal is sent once; a storm then sends more,
// over and over until the program has ended, so that some of them land while it is closing.
struct Fault {
  const char* name;
  int signal;              // 0: the input ends instead (on a terminal: it hangs up)
  std::vector<int> storm;  // sent after the first signal until the program has ended
  int terminal_status;     // kAsTheWaitPointEnds: the status of the wait point's end of input
  int pipe_status;
  bool last_screen;  // whether a terminal that is still there keeps the last screen
};

constexpr int kAsTheWaitPointEnds = -1;

const Fault kInputEnds{"InputEnds", 0, {}, kAsTheWaitPointEnds, kAsTheWaitPointEnds, true};
const Fault kHangup{"Hangup", 0, {}, kExitEnded, kAsTheWaitPointEnds, false};
// Used with pipes, the program leaves every signal its usual effect, like any filter: it is
// killed by the signal. On a terminal SIGTERM and SIGHUP end it with status 1; the others give
// the terminal back first and then have their usual effect.
const Fault kSigterm{"Sigterm", SIGTERM, {}, kExitEnded, 128 + SIGTERM, true};
const Fault kSighup{"Sighup", SIGHUP, {}, kExitEnded, 128 + SIGHUP, true};
const Fault kSigquit{"Sigquit", SIGQUIT, {}, 128 + SIGQUIT, 128 + SIGQUIT, true};
const Fault kSigusr1{"Sigusr1", SIGUSR1, {}, 128 + SIGUSR1, 128 + SIGUSR1, true};
// A fault signal cannot wait for the end's usual path: the terminal is given back, the last
// screen is not.
const Fault kSigabrt{"Sigabrt", SIGABRT, {}, 128 + SIGABRT, 128 + SIGABRT, false};
// A closing tmux sends SIGHUP more than once; once the end has begun, nothing changes it. Of
// the signals pending at once the lowest is taken first: SIGHUP, sent first, is always the one
// that asked for the end.
const Fault kSighupStorm{"SighupStorm", SIGHUP, {SIGHUP}, kExitEnded, 128 + SIGHUP, true};
const Fault kSighupThenOthers{
    "SighupThenOthers", SIGHUP,       {SIGQUIT, SIGINT, SIGTERM, SIGUSR1, SIGALRM},
    kExitEnded,         128 + SIGHUP, true};

struct FaultCase {
  WaitPoint point;
  Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.point.label << " " << c.fault.name;
}

std::string case_name(const testing::TestParamInfo<FaultCase>& info) {
  return std::string(info.param.point.label) + "_" + info.param.fault.name;
}

int expected_status(const FaultCase& c, int status) {
  return status == kAsTheWaitPointEnds ? c.point.status_when_input_ends : status;
}

std::vector<FaultCase> cases_for(const std::vector<Fault>& faults) {
  std::vector<FaultCase> cases;
  for (const WaitPoint& point : kWaitPoints)
    for (const Fault& fault : faults)
      cases.push_back({point, fault});
  return cases;
}

void PrintTo(const WaitPoint& point, std::ostream* os) {
  *os << point.label;
}

std::string point_name(const testing::TestParamInfo<WaitPoint>& info) {
  return info.param.label;
}

// Waits until the program shows `text` and sleeps in its wait for a key.
bool waiting_with(PtyTerminal& terminal, const std::string& text) {
  if (!terminal.wait_for_text(text)) return false;
  for (int sample = 0; sample < 100; ++sample) {
    terminal.wait_until([] { return false; }, 20ms);
    if (test_support::process_state(terminal.pid()) == 'S' &&
        test_support::process_state(terminal.pid()) == 'S')
      return true;
  }
  return false;
}

// Types the keys that lead to `point`, Ctrl+C as a terminal sends it.
void go_to(PtyTerminal& terminal, const WaitPoint& point) {
  for (const char key : point.keys) {
    if (key == '\x03') {
      terminal.unichar('c', VTERM_MOD_CTRL);
    } else {
      terminal.type(std::string(1, key));
    }
  }
}

// ---- idle while waiting ---------------------------------------------------------------------

// The idle check depends only on the wait point, not on the fault that later ends the wait, so
// it runs once per wait point and device; the fault rows below only wait until the program
// sleeps.

class IdleWait : public testing::TestWithParam<WaitPoint> {};

TEST_P(IdleWait, UsesNoCpuThroughPipes) {
  PipedProgram program(RESIDUO_BINARY);
  program.send(GetParam().keys);
  ASSERT_TRUE(program.wait_idle()) << "the program never waited for input";
  EXPECT_LE(test_support::ticks_over(program.pid(), kIdleSpan), kIdleTicks) << "busy while waiting";
  program.close_input();
  EXPECT_TRUE(program.wait_exit(kEndWithin).has_value());
}

TEST_P(IdleWait, UsesNoCpuInATerminal) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(terminal.wait_for_text(" introdurre x :"));
  go_to(terminal, GetParam());
  ASSERT_TRUE(waiting_with(terminal, GetParam().shows)) << terminal.screen_text();
  EXPECT_LE(test_support::ticks_over(terminal.pid(), kIdleSpan), kIdleTicks)
      << "busy while waiting";
  terminal.close_master();
  EXPECT_TRUE(terminal.wait_exit(kEndWithin).has_value());
}

INSTANTIATE_TEST_SUITE_P(AtEveryWait, IdleWait, testing::ValuesIn(kWaitPoints), point_name);

// The measurement itself tells a program that keeps the processor busy from one that sleeps.
TEST(IdleCheck, CatchesAProcessThatSpins) {
  const pid_t spinner = fork();
  ASSERT_GE(spinner, 0);
  if (spinner == 0) {
    volatile unsigned long turns = 0;
    while (true) {
      turns = turns + 1;
    }
  }
  const long ticks = test_support::ticks_over(spinner, kIdleSpan);
  kill(spinner, SIGKILL);
  waitpid(spinner, nullptr, 0);
  EXPECT_GT(ticks, kIdleTicks);
}

// ---- through pipes --------------------------------------------------------------------------

class PipeFault : public testing::TestWithParam<FaultCase> {};

TEST_P(PipeFault, EndsPromptlyWithItsStatus) {
  const FaultCase& c = GetParam();
  PipedProgram program(RESIDUO_BINARY);
  program.send(c.point.keys);
  ASSERT_TRUE(program.wait_idle()) << "the program never waited for input";

  const auto fault_time = std::chrono::steady_clock::now();
  if (c.fault.signal != 0) {
    program.signal(c.fault.signal);
  } else {
    program.close_input();
  }
  const std::optional<int> status = program.wait_exit(kEndWithin);
  ASSERT_TRUE(status.has_value()) << "still running a second after the fault";
  EXPECT_LE(std::chrono::steady_clock::now() - fault_time, kEndWithin);
  EXPECT_EQ(*status, expected_status(c, c.fault.pipe_status));
  // When the input ends, the last screen is written as the program ends: it shows where the
  // input stopped.
  if (c.fault.signal == 0) {
    EXPECT_NE(program.output().find(c.point.shows), std::string::npos) << program.output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    AtEveryWait, PipeFault,
    testing::ValuesIn(cases_for({kInputEnds, kSigterm, kSighup, kSigquit, kSigusr1})), case_name);

// ---- in a terminal --------------------------------------------------------------------------

class TerminalFault : public testing::TestWithParam<FaultCase> {};

TEST_P(TerminalFault, EndsPromptlyWithItsStatus) {
  const FaultCase& c = GetParam();
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(terminal.wait_for_text(" introdurre x :"));
  go_to(terminal, c.point);
  ASSERT_TRUE(waiting_with(terminal, c.point.shows)) << terminal.screen_text();

  const auto fault_time = std::chrono::steady_clock::now();
  if (c.fault.signal == 0) {
    terminal.close_master();
  } else {
    terminal.signal(c.fault.signal);
  }
  if (!c.fault.storm.empty()) terminal.start_signal_storm(c.fault.storm);
  const std::optional<int> status = terminal.wait_exit(kEndWithin);
  ASSERT_TRUE(status.has_value()) << "still running a second after the fault";
  EXPECT_LE(std::chrono::steady_clock::now() - fault_time, kEndWithin);
  EXPECT_EQ(*status, expected_status(c, c.fault.terminal_status));
  if (c.fault.signal == 0) return;  // no terminal left to look at
  EXPECT_FALSE(terminal.alternate_screen()) << "left on the alternate screen";
  EXPECT_TRUE(terminal.cursor_visible()) << "left with the cursor hidden";
  const test_support::TerminalModes modes = terminal.modes();
  EXPECT_TRUE(modes.canonical && modes.echo && modes.signals) << "left in raw mode or without echo";
  // Keypad-transmit mode was never on; bracketed paste, on while the program had the terminal,
  // is off again.
  EXPECT_EQ(terminal.raw_output().find("\033[?1h\033="), std::string::npos)
      << "keypad-transmit mode turned on";
  EXPECT_FALSE(terminal.private_mode_set(2004)) << "left in bracketed paste mode";
  const std::string output = terminal.raw_output();
  const auto colour_back = output.rfind("\033]112\a");
  EXPECT_TRUE(colour_back != std::string::npos && colour_back > output.rfind("\033]12;"))
      << "cursor colour left set";
  if (c.fault.last_screen) {
    EXPECT_NE(terminal.screen_text().find(c.point.shows), std::string::npos)
        << terminal.screen_text();
  }
}

INSTANTIATE_TEST_SUITE_P(AtEveryWait, TerminalFault,
                         testing::ValuesIn(cases_for({kHangup, kSigterm, kSighup, kSigquit,
                                                      kSigusr1, kSigabrt, kSighupStorm,
                                                      kSighupThenOthers})),
                         case_name);

// The faults a processor raises itself give the terminal back too, in every build: a sanitizer
// build leaves these three to the program.
const Fault kSigsegv{"Sigsegv", SIGSEGV, {}, 128 + SIGSEGV, 128 + SIGSEGV, false};
const Fault kSigbus{"Sigbus", SIGBUS, {}, 128 + SIGBUS, 128 + SIGBUS, false};
const Fault kSigfpe{"Sigfpe", SIGFPE, {}, 128 + SIGFPE, 128 + SIGFPE, false};

INSTANTIATE_TEST_SUITE_P(ProcessorFaults, TerminalFault,
                         testing::Values(FaultCase{kWaitPoints[0], kSigsegv},
                                         FaultCase{kWaitPoints[0], kSigbus},
                                         FaultCase{kWaitPoints[0], kSigfpe}),
                         case_name);

}  // namespace
