#include "console/console.hpp"

namespace console {

std::u32string read_line(std::string_view /*prompt*/, LineForm /*form*/) {
  return {};
}  // TODO
void wait_key() {}  // TODO

}  // namespace console
