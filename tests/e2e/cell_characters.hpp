// Characters that a terminal cannot show in one cell of their own, and printable ones that it
// can, typed into x's entry. The pipe and the terminal tests both run every row: the transcript
// and the terminal's cells must show the same.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct CellCharacters {
  const char* label;
  std::string bytes;  // typed at x's prompt (UTF-8)
  std::string shown;  // what x's entry shows after the prompt and its blank
};

inline const std::vector<CellCharacters> kCellCharacters = {
    // Accented letters show as themselves.
    {"AccentedLetter",
     "12\xc3\xb9"
     "34567",
     "12\xc3\xb9"
     "34567"},
    {"RightToLeftOverride",
     // NOLINTNEXTLINE(misc-misleading-bidirectional): the unterminated override is the case
     "12\xe2\x80\xae"
     "3",
     "12?3"},
    {"Isolates",
     "2\xe2\x81\xa6"
     "3\xe2\x81\xa9",
     "2?3?"},
    {"OtherIsolates",
     // NOLINTNEXTLINE(misc-misleading-bidirectional): the unterminated isolate is the case
     "2\xe2\x81\xa7"
     "3\xe2\x81\xa8",
     "2?3?"},
    {"LineSeparator",
     "2\xe2\x80\xa8"
     "3",
     "2?3"},
    {"ParagraphSeparator",
     "2\xe2\x80\xa9"
     "3",
     "2?3"},
    {"ZeroWidthSpace", "2\xe2\x80\x8b", "2?"},
    {"ByteOrderMark", "2\xef\xbb\xbf", "2?"},
    {"SoftHyphen",
     "2\xc2\xad"
     "3",
     "2?3"},
    {"CombiningMark", "2e\xcc\x81", "2e?"},
    {"WideCharacter", "2\xe4\xb8\x80", "2?"},
};

}  // namespace e2e
