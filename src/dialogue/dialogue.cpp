#include "dialogue/dialogue.hpp"

namespace dialogue {

std::string x_entry;
std::string q_entry;
std::string p_entry;

void run_dialogue() {}       // TODO
void read_number(Number) {}  // TODO
bool ask_again() {
  return false;
}  // TODO

}  // namespace dialogue
