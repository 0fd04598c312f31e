#include "dialogue/dialogue.hpp"

namespace dialogue {

void run_calculation() {}  // TODO
void print_residue() {}    // TODO
void close_report() {}     // TODO

}  // namespace dialogue
