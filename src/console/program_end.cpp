// The end of the process, and the messages on standard error: each line formed whole and
// written with one call.
#include "console/program_end.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process_end.hpp"

namespace console {

int end_process(const ProgramEnd& end) {
  if (end.signal != 0) platform::end_by_signal(end.signal);
  return end.status;
}

ProgramEnd out_of_memory() {
  messages::tell(messages::kOutOfMemory);
  return {kExitOutOfMemory};
}

}  // namespace console

namespace console::messages {
namespace {

bool is_bidirectional_format(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The character a well-formed UTF-8 sequence at the start of `bytes` encodes, and its length;
// length 0 where the bytes there are no such sequence (a stray or overlong byte, a surrogate).
struct Decoded {
  char32_t character = 0;
  std::size_t length = 0;
};

Decoded decode(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t length = 0;
  char32_t character = 0;
  char32_t smallest = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    character = first & 0x1F;
    smallest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    character = first & 0x0F;
    smallest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    character = first & 0x07;
    smallest = 0x10000;
  } else {
    return {};
  }
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    character = (character << 6) | (byte(i) & 0x3F);
  }
  if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
    return {};
  return {character, length};
}

}  // namespace

std::string cut_line(long line, long refused) {
  std::string message(kCutLine);
  message += std::to_string(line);
  message += kCutLineOf;
  if (refused == 1) {
    message += kCutLineOne;
  } else {
    message += std::to_string(refused);
    message += kCutLineMany;
  }
  return message;
}

std::string shown(std::string_view text) {
  std::string result;
  while (!text.empty()) {
    const Decoded decoded = decode(text);
    if (decoded.length == 0) {
      // Not UTF-8: the byte alone, which in a single-byte character set is a C1 control from
      // 0x80 to 0x9F.
      const auto byte = static_cast<unsigned char>(text.front());
      result += byte <= 0x9F ? '?' : text.front();
      text.remove_prefix(1);
      continue;
    }
    if (is_control(decoded.character) || is_bidirectional_format(decoded.character)) {
      result += '?';
    } else {
      result += text.substr(0, decoded.length);
    }
    text.remove_prefix(decoded.length);
  }
  return result;
}

void tell(std::string_view message, int error) {
  std::string line = "residuo: ";
  line += message;
  if (error != 0) {
    line += ": ";
    line += std::strerror(error);
  }
  line += '\n';
  (void)std::fputs(line.c_str(), stderr);
}

}  // namespace console::messages
