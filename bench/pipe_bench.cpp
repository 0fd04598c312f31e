// The whole program through a pipe: many calculations in one run, the repeat question answered
// with S between them, against the calculation alone and Python's pow on the same numbers.
#include "pipe_bench.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "bignum/kernels.hpp"
#include "support/gmp_oracle.hpp"

namespace bench {
namespace {

struct PipeCase {
  std::string name;  // one word, for the Python peer
  std::string title;
  int calculations;
  std::vector<Entries> entries;
};

std::string small_number(std::mt19937_64& engine) {
  return std::to_string(2 + engine() % 98);
}

std::vector<PipeCase> pipe_cases() {
  std::vector<PipeCase> cases = {{"pipe255", "x, q, p of 255 digits", 400, {}},
                                 {"pipe255q2", "x, p of 255 digits, q = 2", 2000, {}},
                                 {"pipe2", "x, q, p of 1-2 digits", 4000, {}}};
  std::mt19937_64 engine(20'251'101 + 2000);
  for (PipeCase& c : cases) {
    for (int k = 0; k < c.calculations; ++k) {
      if (c.name == "pipe2") {
        std::string x = small_number(engine);
        std::string q = small_number(engine);
        c.entries.push_back({std::move(x), std::move(q), small_number(engine)});
      } else {
        std::string x = random_digits(engine, 255);
        std::string q = c.name == "pipe255q2" ? "2" : random_digits(engine, 255);
        c.entries.push_back({std::move(x), std::move(q), random_digits(engine, 255)});
      }
    }
  }
  return cases;
}

// Runs `program` with standard input from the file `input` and standard output into a pipe read
// here; returns the seconds from the start to its end and its output in `output`, or a negative
// time when it could not be started.
double run_program(const std::string& program, const std::string& input, std::string& output) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  std::vector<char*> arguments = {const_cast<char*>(program.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  output.clear();
  if (spawned == 0) {
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    waitpid(child, &status, 0);
  }
  close(pipe_ends[0]);
  if (spawned != 0) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The residues in the program's transcript: the digits after "RESIDUO :" and on the lines below
// it, up to the empty line (a long residue wraps at the screen's edge).
std::vector<std::string> transcript_residues(const std::string& output) {
  std::vector<std::string> residues;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("RESIDUO :")) continue;
    std::string digits = line.substr(9);
    while (std::getline(lines, line) && !line.empty())
      digits += line;
    std::erase(digits, ' ');
    residues.push_back(digits);
  }
  return residues;
}

std::string temporary_file(const std::string& text) {
  char path[] = "/tmp/residuo_bench_pipe_XXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0) return "";
  close(descriptor);
  std::ofstream(path) << text;
  return path;
}

// Median over kRounds runs of the seconds one run of the program takes on `input`; with `peer`,
// each run is followed by one round of Python's pow on its entries, whose median goes there, so
// that a change in the load of the machine moves both sides of the ratio alike.
double median_run_seconds(const std::string& program, const std::string& input, std::string& output,
                          const NamedSets* peer = nullptr, double* peer_milliseconds = nullptr) {
  std::array<double, kRounds> runs{};
  std::array<double, kRounds> peer_rounds{};
  for (int k = 0; k < kRounds; ++k) {
    runs[k] = run_program(program, input, output);
    if (peer == nullptr) continue;
    const std::map<std::string, double> python =
        python_milliseconds(*peer, "--seconds 0.2 --rounds 1");
    peer_rounds[k] = python.empty() ? 0.0 : python.begin()->second;
  }
  std::sort(runs.begin(), runs.end());
  std::sort(peer_rounds.begin(), peer_rounds.end());
  if (peer_milliseconds != nullptr) *peer_milliseconds = peer_rounds[kRounds / 2];
  return runs[kRounds / 2];
}

}  // namespace

// Each case in one run of the program, its residues checked against GMP's; the time per
// calculation is the run's less the run on an empty input (start-up and end), over the number of
// calculations, beside the calculation alone in this process and Python's pow on the same
// numbers.
int run_pipe(const std::string& program, const std::string& table_path) {
  std::vector<PipeCase> cases = pipe_cases();
  std::string output;
  const std::string empty_input = temporary_file("");
  const double empty = median_run_seconds(program, empty_input, output);
  std::remove(empty_input.c_str());
  if (empty < 0.0) {
    std::fprintf(stderr, "pipe: cannot start %s\n", program.c_str());
    return 1;
  }
  const char* forced = std::getenv("RESIDUO_KERNELS");
  const bool portable = (forced != nullptr && std::string(forced) == "portable") ||
                        !bignum::vector_kernels_supported();
  const std::string kernels = portable ? "portable" : "vector";

  std::ofstream md(table_path);
  md << "Measured by `script/bench --pipe` on " << machine() << ", the " << kernels
     << " kernels; start-up and end (" << figure(1e3 * empty)
     << " ms, a run on an empty input) taken off; Python's `pow` on " << python_description()
     << ". Milliseconds per calculation.\n\n"
     << "| entries | calculations in the run | whole program | the calculation alone | "
        "the rest | Python `pow` | program / Python |\n"
     << "|---|---:|---:|---:|---:|---:|---:|\n";
  std::printf(
      "\nwhole program through a pipe (%s kernels), ms per calculation; start-up and end "
      "%.2f ms taken off; Python's pow on %s\n",
      kernels.c_str(), 1e3 * empty, python_description().c_str());
  std::printf("%-27s %6s %9s %9s %9s %9s %9s\n", "entries", "calcs", "program", "alone", "rest",
              "python", "/python");
  for (const PipeCase& c : cases) {
    std::string input;
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      const Entries& e = c.entries[k];
      input += e.x + "\n" + e.q + "\n" + e.p + (k + 1 < c.entries.size() ? "\nS\n" : "\n\n");
      expected.push_back(oracle::powm(e.x, e.q, e.p));
    }
    const std::string input_path = temporary_file(input);
    const NamedSets peer_entries = {{c.name, &c.entries}};
    double peer = 0.0;
    const double seconds = median_run_seconds(program, input_path, output, &peer_entries, &peer);
    std::remove(input_path.c_str());
    if (transcript_residues(output) != expected) {
      std::fprintf(stderr, "pipe: the program's residues for %s differ from GMP's\n",
                   c.title.c_str());
      return 1;
    }
    const double whole = 1e3 * (seconds - empty) / c.calculations;
    const double alone = residuo_milliseconds(
        c.entries, portable ? bignum::Kernels::Portable : bignum::Kernels::Vector, 0.2);
    std::printf("%-27s %6d %9.4f %9.4f %9.4f %9.4f %9.2f\n", c.title.c_str(), c.calculations, whole,
                alone, whole - alone, peer, ratio(whole, peer));
    md << "| " << c.title << " | " << c.calculations << " | " << figure(whole) << " | "
       << figure(alone) << " | " << figure(whole - alone) << " | " << figure(peer) << " | "
       << figure(ratio(whole, peer)) << " |\n";
  }
  std::printf(
      "the rest: reading the three entries, drawing the screen and writing the transcript\n");
  return 0;
}

}  // namespace bench
