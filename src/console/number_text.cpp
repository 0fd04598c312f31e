#include "console/console.hpp"

namespace console {

std::string number_to_text(double /*value*/) {
  return " 0";
}  // TODO

}  // namespace console
