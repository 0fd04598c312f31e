// The end of the process, and the messages on standard error: each line formed whole, written
// with one call and flushed.
#include "console/program_end.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/characters.hpp"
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

}  // namespace

void tell(std::string_view message, int error) {
  std::string line = "residuo: ";
  line += message;
  if (error != 0) {
    line += ": ";
    line += std::strerror(error);
  }
  line += '\n';
  (void)std::fputs(line.c_str(), stderr);
  // Out now, where standard error is buffered (Windows): an end that runs nothing more of the
  // program (Ctrl+C in a pipe session there) would lose what the buffer still held.
  (void)std::fflush(stderr);
}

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
    const Utf8Character decoded = decode_utf8(text);
    if (!decoded.character) {
      // No UTF-8: its bytes one by one, which in a single-byte character set are C1 controls
      // from 0x80 to 0x9F.
      for (const char c : text.substr(0, decoded.length))
        result += static_cast<unsigned char>(c) <= 0x9F ? '?' : c;
    } else if (is_control(*decoded.character) || is_bidirectional_format(*decoded.character)) {
      result += '?';
    } else {
      result += text.substr(0, decoded.length);
    }
    text.remove_prefix(decoded.length);
  }
  return result;
}

}  // namespace console::messages
