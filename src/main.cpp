// residuo: x^q mod p for numbers of up to 255 digits, in an 80 × 25 text dialogue.
#include "dialogue/dialogue.hpp"

int main() {
  dialogue::run_dialogue();  // TODO: pick the device
  return 0;
}
