// The dialogue up to the calculation and after it: the banner, the three entries with
// their value check, digit check and retry paths (the checks in one function, which the
// command line shares), and the repeat question.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/characters.hpp"
#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "console/numbers.hpp"
#include "console/read_line.hpp"
#include "dialogue/dialogue.hpp"
#include "dialogue/texts.hpp"

namespace dialogue {

std::string x_entry;
std::string q_entry;
std::string p_entry;

namespace {

constexpr double kMinimumEntry = 2;
constexpr int kNoColourChange = -1;

// What the entries of x, q and p differ in.
struct EntryDetails {
  int lead_in_lines;
  int prompt_colour;  // in force at the prompt, and set again after the value message
  std::string_view prompt;
  std::string_view value_message;
  std::string_view count_label;
  std::string_view key_line;
  int next_colour;  // set on acceptance, for the next entry's prompt
  std::string* entry;
};

const std::array<EntryDetails, 3> kEntries{{
    {0, colours::kEntryX, texts::kPromptX, texts::kValueMessageX, texts::kCountLabelX,
     texts::kKeyLineXQ, colours::kEntryQ, &x_entry},
    {1, colours::kEntryQ, texts::kPromptQ, texts::kValueMessageQP, texts::kCountLabelQ,
     texts::kKeyLineXQ, colours::kEntryP, &q_entry},
    {2, colours::kEntryP, texts::kPromptP, texts::kValueMessageQP, texts::kCountLabelP,
     texts::kKeyLineP, kNoColourChange, &p_entry},
}};

bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}

void refuse_value(const EntryDetails& details) {
  console::set_colour(colours::kMessage);
  console::print_line(details.value_message);
  console::set_colour(details.prompt_colour);
  end_line();
}

void print_digit_count(const EntryDetails& details, std::u32string_view entry) {
  end_line();  // the entry's screen line
  end_line();  // an empty one
  console::print_text(details.count_label);
  console::print_number(static_cast<double>(entry.size()));
  console::print_line(texts::kCountClose);
}

void refuse_digits(const EntryDetails& details) {
  end_line();
  console::print_line(texts::kDigitError);
  console::print_line(details.key_line);
  console::wait_key();
  console::clear_screen();
}

void show_banner() {
  console::set_colour(colours::kBanner);
  end_line();
  console::print_line(texts::kTitle);
  end_line();
  console::set_colour(colours::kEntryX);
}

}  // namespace

void end_line() {
  console::print_line("");
}

// The value check reads the entry with the console's number reading. An entry it cannot value
// (an overflow such as 1E400, a type error such as 2.5%) always holds a character that is not
// a digit, so it passes the value check and is refused by the digit check, with its digit-count
// line.
EntryFault entry_fault(std::string_view text) {
  if (console::characters_in(text) > static_cast<std::size_t>(console::kEntryLimit))
    return EntryFault::TooLong;
  const std::optional<double> value = console::text_to_number(text);
  if (value.has_value() && *value < kMinimumEntry) return EntryFault::ValueBelowMinimum;
  if (!std::all_of(text.begin(), text.end(), is_decimal_digit)) return EntryFault::NotDigits;
  return EntryFault::None;
}

void read_number(Number which) {
  const EntryDetails& details = kEntries[static_cast<std::size_t>(which)];
  for (;;) {
    for (int i = 0; i < details.lead_in_lines; ++i)
      end_line();
    const std::u32string entry = console::read_line(details.prompt, console::LineForm::Entry);
    const std::string text = console::to_utf8(entry);
    const EntryFault fault = entry_fault(text);
    if (fault == EntryFault::ValueBelowMinimum) {
      refuse_value(details);
      continue;
    }
    print_digit_count(details, entry);
    if (fault != EntryFault::None) {
      refuse_digits(details);
      continue;
    }
    *details.entry = text;
    if (details.next_colour != kNoColourChange) console::set_colour(details.next_colour);
    return;
  }
}

bool ask_again() {
  const std::u32string answer =
      console::read_line(texts::kAgainPrompt, console::LineForm::Question);
  return answer == texts::kAgainLower || answer == texts::kAgainUpper;
}

void run_dialogue() {
  // The screen is cleared once before every banner: here at start-up, and after "s" or "S".
  for (;;) {
    console::clear_screen();
    show_banner();
    read_number(Number::X);
    read_number(Number::Q);
    read_number(Number::P);
    run_calculation();
    if (!ask_again()) return;
  }
}

}  // namespace dialogue
