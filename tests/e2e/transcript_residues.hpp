// The residues a transcript reports, for the tests that check them against GMP.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace e2e {

struct Residue {
  std::string digits;      // the residue's digits, blanks taken out
  std::string count_line;  // the line after the empty one that follows the digits
};

// The residues of a transcript, in order: the digits from "RESIDUO :" to the empty line after
// them (a long residue continues over the lines between), and the digit-count line that follows.
inline std::vector<Residue> residues_of(const std::string& transcript) {
  std::vector<std::string> lines;
  std::istringstream stream(transcript);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  const std::string label = "RESIDUO :";
  std::vector<Residue> residues;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(label, 0) != 0) continue;
    Residue residue;
    std::string text = lines[i].substr(label.size());
    for (++i; i < lines.size() && !lines[i].empty(); ++i)
      text += lines[i];
    for (const char c : text)
      if (c != ' ') residue.digits += c;
    if (i + 1 < lines.size()) residue.count_line = lines[i + 1];
    residues.push_back(residue);
  }
  return residues;
}

}  // namespace e2e
