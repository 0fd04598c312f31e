// The messages on standard error: each line formed whole and written with one call.
#include "console/program_end.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace console::messages {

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
