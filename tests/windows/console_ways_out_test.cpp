// What residuo leaves of the console on its ways out, under wine: the console probe runs it in
// a console whose code page it has set to 850, and reports the exit status and whether the code
// page, the modes of the console's input and of its screen buffer, the cursor and the active
// buffer are as they were. A pipe session ended by Ctrl+C, and the dialogue on the console
// ended by its question or by the break stop, with the transcript on standard output or not.
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/pty_terminal.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::PtyTerminal;

constexpr const char* kPromptX = " introdurre x :";

// wine's path for a file of this system: its drive Z: is the root.
std::string windows_path(const std::string& path) {
  return "Z:" + path;
}

// The report the probe writes: "name value" a line.
class Report {
 public:
  Report() {
    char name[] = "/tmp/residuo-probe-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~Report() { unlink(path_.c_str()); }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  const std::string& path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::map<std::string, std::string> entries() const {
    std::map<std::string, std::string> found;
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
      const auto blank = line.find(' ');
      found[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return found;
  }

 private:
  std::string path_;
};

// The probe with residuo in a console of 80 × 25, the way given.
PtyTerminal probe(const Report& report, const std::string& way) {
  return PtyTerminal(RESIDUO_WINE_PROGRAM,
                     {windows_path(RESIDUO_CONSOLE_PROBE), windows_path(report.path()), way,
                      windows_path(RESIDUO_WINDOWS_PROGRAM)});
}

// The report's verdict on one thing: its first word ("same" or "changed"; the values follow).
std::string verdict(const std::map<std::string, std::string>& report, const std::string& name) {
  const auto found = report.find(name);
  return found == report.end() ? "missing" : found->second.substr(0, found->second.find(' '));
}

void expect_console_as_it_was(const std::map<std::string, std::string>& report) {
  ASSERT_EQ(report.count("error"), 0U) << report.at("error");
  EXPECT_EQ(report.at("code-page"), "850 (before 850)");
  for (const char* name : {"input-mode", "output-mode", "cursor"})
    EXPECT_EQ(verdict(report, name), "same") << name << " " << report.at(name);
  EXPECT_EQ(verdict(report, "active-buffer"), "own");
}

// Ctrl+C typed while residuo reads a pipe ends it at once, as an interrupt ends a filter, with
// the console's code page given back: residuo made it UTF-8 for its transcript on the console.
// What it told on standard error before is there, though nothing of the program runs after
// the Ctrl+C to write out what it might have kept.
TEST(WaysOut, CtrlCEndsAPipeSessionWithTheCodePageGivenBack) {
  Report report;
  PtyTerminal terminal = probe(report, "pipe");
  ASSERT_TRUE(terminal.wait_until([&] { return report.entries().count("ready") == 1; }, 30s))
      << terminal.screen_text() << "\nreport " << report.path() << ":\n"
      << report.text();
  terminal.unichar('c', VTERM_MOD_CTRL);
  ASSERT_EQ(terminal.wait_exit(30s), 0) << terminal.screen_text();
  const auto entries = report.entries();
  ASSERT_EQ(entries.count("status"), 1U) << terminal.screen_text();
  EXPECT_EQ(entries.at("status"), "130");
  expect_console_as_it_was(entries);
  EXPECT_EQ(entries.count("errors") == 1 ? entries.at("errors") : "missing",
            "residuo: riga 1 dell'input: 45 caratteri oltre i 255 di un numero, non letti|");
}

// The dialogue on the console, ended by its question or by the break stop.
struct DialogueEnd {
  const char* name;
  const char* way;
  bool break_stop;
  const char* status;
};

void PrintTo(const DialogueEnd& end, std::ostream* os) {
  *os << end.name;
}

class DialogueOnTheConsole : public testing::TestWithParam<DialogueEnd> {};

TEST_P(DialogueOnTheConsole, GivesTheConsoleBack) {
  Report report;
  PtyTerminal terminal = probe(report, GetParam().way);
  ASSERT_TRUE(terminal.wait_for_text(kPromptX, 30s)) << terminal.screen_text();
  if (GetParam().break_stop) {
    terminal.type("12");
    // wine drops the keys the program has not read yet when Ctrl+C comes.
    ASSERT_TRUE(terminal.wait_for_text(std::string(kPromptX) + " 12"));
    terminal.unichar('c', VTERM_MOD_CTRL);
    ASSERT_TRUE(terminal.wait_for_text("Hit any key to return to system"))
        << terminal.screen_text();
    // Keys typed during the short pause are dropped: keep pressing a key until residuo has
    // taken one and the probe has ended.
    std::optional<int> status;
    for (int attempt = 0; attempt < 100 && !status; ++attempt) {
      terminal.unichar('k');
      status = terminal.wait_exit(100ms);
    }
    ASSERT_EQ(status, 0) << terminal.screen_text();
  } else {
    terminal.type("5\n3\n13\n");
    ASSERT_TRUE(terminal.wait_for_text("RESIDUO :")) << terminal.screen_text();
    terminal.type("\n");
    ASSERT_EQ(terminal.wait_exit(30s), 0) << terminal.screen_text();
  }
  const auto entries = report.entries();
  ASSERT_EQ(entries.count("status"), 1U) << terminal.screen_text();
  EXPECT_EQ(entries.at("status"), GetParam().status);
  expect_console_as_it_was(entries);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DialogueOnTheConsole,
    testing::Values(DialogueEnd{"Declined", "console", false, "0"},
                    DialogueEnd{"BreakStop", "console", true, "130"},
                    DialogueEnd{"DeclinedWithTranscript", "console-transcript", false, "0"},
                    DialogueEnd{"BreakStopWithTranscript", "console-transcript", true, "130"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
