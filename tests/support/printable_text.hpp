// Bytes as a short ASCII text for test names and the parameters GoogleTest prints: the listing
// of the tests (`--gtest_list_tests`) and CTest's names must stay plain ASCII, short and the
// same on every run, whatever bytes a case holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

// `bytes` in double quotes, C escapes for quotes, backslashes and bytes outside printable ASCII
// (\t, \n, \r, \0, \xNN), and a run of more than 8 equal bytes as a count: "1" + 400 x "0".
inline std::string printable_text(std::string_view bytes) {
  constexpr std::size_t kLongestRun = 8;
  std::string out;
  bool quoted = false;
  auto open = [&] {
    if (quoted) return;
    if (!out.empty()) out += " + ";
    out += '"';
    quoted = true;
  };
  auto close = [&] {
    if (quoted) out += '"';
    quoted = false;
  };
  auto escaped = [](unsigned char byte) -> std::string {
    switch (byte) {
      case '\t':
        return "\\t";
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\0':
        return "\\0";
      case '"':
        return "\\\"";
      case '\\':
        return "\\\\";
      default:
        break;
    }
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    constexpr std::string_view kHex = "0123456789ABCDEF";
    return std::string("\\x") + kHex[byte >> 4U] + kHex[byte & 0xFU];
  };
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t run = 1;
    while (at + run < bytes.size() && bytes[at + run] == bytes[at])
      ++run;
    const std::string one = escaped(static_cast<unsigned char>(bytes[at]));
    if (run > kLongestRun) {
      close();
      if (!out.empty()) out += " + ";
      out += std::to_string(run) + " x \"" + one + '"';
    } else {
      open();
      for (std::size_t i = 0; i < run; ++i)
        out += one;
    }
    at += run;
  }
  if (out.empty()) open();
  close();
  return out;
}

}  // namespace test_support
