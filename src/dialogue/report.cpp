// The calculation run and its report: splitting the entries, timing the exponentiation, the
// residue line broken only between chunks, the elapsed seconds, the separator and the
// instruction lines; and the zeroing of the working arrays after every calculation. The same
// calculation without the screen gives the residue's digits alone, for the command line.
#include <cassert>
#include <string>

#include "bignum/chunk_number.hpp"
#include "console/clock.hpp"
#include "console/console.hpp"
#include "console/numbers.hpp"
#include "dialogue/dialogue.hpp"
#include "dialogue/texts.hpp"
#include "exponent/exponent.hpp"

namespace dialogue {

namespace {

constexpr int kTopChunkWidth = 8;
constexpr double kSecondsPerDay = 86400;

// Clock reading when the computation started.
double start_seconds = 0;

void no_line() {}

// Chunk `index` below the top as exactly 7 digits, leading zeros included.
std::string lower_chunk_digits(const bignum::ChunkNumber& number, int index) {
  const std::string digits = console::number_to_text(number[index]).substr(1);
  std::string piece(static_cast<std::size_t>(bignum::kChunkDigits) - digits.size(), '0');
  piece += digits;
  return piece;
}

}  // namespace

void run_calculation() {
  // The reduction needs a non-zero top chunk of p: p is split without its leading zeros, so an
  // entry like 00000005 computes modulo 5.
  exponent::split_entries(x_entry, q_entry, p_entry);
  // The empty line goes with the entry as typed, leading zeros included, like its digit count.
  if (p_entry.size() > static_cast<std::size_t>(bignum::kChunkDigits)) end_line();
  // p's digit count is on view, the cursor hidden, while the residue is computed.
  console::show_screen();
  start_seconds = console::seconds_since_midnight();
  const int top_bit_index = exponent::extract_exponent_bits();
  print_residue(exponent::power_modulo(top_bit_index, end_line));
  close_report();
}

void print_residue(const bignum::ChunkNumber& residue) {
  const int top = residue.top;
  assert(bignum::chunks_valid(residue, top));

  console::set_colour(colours::kResidue);
  end_line();
  console::print_text(texts::kResidueLabel);

  // The top chunk right-aligned in 8 columns: its sign blank and 1..7 digits, blanks before.
  const std::string top_text = console::number_to_text(residue[top]);
  const int top_length = static_cast<int>(top_text.size());
  std::string piece;
  if (top_length <= bignum::kChunkDigits)
    piece.assign(static_cast<std::size_t>(kTopChunkWidth - top_length), ' ');
  piece += top_text;
  console::print_text(piece);

  // Each lower chunk as exactly 7 digits, its own piece, so a screen line breaks only between
  // chunks.
  for (int i = top - 1; i >= 0; --i)
    console::print_text(lower_chunk_digits(residue, i));

  const double digit_count = bignum::kChunkDigits * static_cast<double>(top) + (top_length - 1);
  end_line();  // the residue's last screen line
  end_line();  // an empty one
  console::print_text(texts::kResidueCountLabel);
  console::print_number(digit_count);
  console::print_line(texts::kCountClose);
}

void close_report() {
  console::set_colour(colours::kTime);

  exponent::zero_working_arrays();

  // The clock starts again from 0 at midnight: a computation that runs across it has a
  // negative difference, which is one day short.
  double elapsed = static_cast<double>(console::later_seconds_since_midnight()) - start_seconds;
  if (elapsed < 0) elapsed += kSecondsPerDay;

  end_line();
  end_line();
  console::print_text(texts::kTimeLabel);
  console::print_number(elapsed);
  console::print_line(texts::kTimeUnit);
  end_line();
  console::print_line(texts::kSeparator);

  console::set_colour(colours::kAgain);
  end_line();
  console::print_line(texts::kAgainInstruction);

  console::set_colour(colours::kExit);
  end_line();
  console::print_line(texts::kExitInstruction);
  end_line();
}

std::string residue_of(std::string_view x, std::string_view q, std::string_view p) {
  exponent::split_entries(x, q, p);
  const bignum::ChunkNumber& residue =
      exponent::power_modulo(exponent::extract_exponent_bits(), no_line);
  const int top = residue.top;
  assert(bignum::chunks_valid(residue, top));
  // The top chunk without its sign blank, then every lower chunk as 7 digits.
  std::string digits = console::number_to_text(residue[top]).substr(1);
  for (int i = top - 1; i >= 0; --i)
    digits += lower_chunk_digits(residue, i);
  exponent::zero_working_arrays();
  return digits;
}

}  // namespace dialogue
