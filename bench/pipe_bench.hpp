// The whole program through a pipe, for residuo_bench (--pipe=PROGRAM --pipe-table=FILE.md).
#pragma once

#include <string>

namespace bench {

// Many calculations in one run of `program`, the repeat question answered with S between them,
// every residue of its transcript checked against GMP's; the time per calculation beside the
// calculation alone and Python's pow, printed and as a Markdown table at `table_path`. Returns
// the exit status, 1 when the program cannot be started or a residue differs.
int run_pipe(const std::string& program, const std::string& table_path);

}  // namespace bench
