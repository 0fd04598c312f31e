#include "console/console.hpp"

namespace console {

std::optional<double> text_to_number(std::string_view /*text*/) {
  return 0.0;
}  // TODO

}  // namespace console
