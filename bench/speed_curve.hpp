// The speed curve of residuo_bench (--curve=FILE.csv --curve-table=FILE.md).
#pragma once

#include <string>

namespace bench {

// Every digit count of p from 1 to 255, with x and q random of 255 digits, for a random top chunk
// of p and for the smallest one, on both kernel sets, GMP and Python's pow: every point into the
// CSV file at `csv_path`, the README's rows into the Markdown table at `table_path`; prints the
// worst ratios to Python's pow. Returns the exit status, 1 when a residue differs from GMP's.
int run_curve(const std::string& csv_path, const std::string& table_path);

}  // namespace bench
