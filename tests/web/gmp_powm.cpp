// x^q mod p by GMP for the page tests (web/test/page.test.mjs): one line "x q p" in, the
// residue's digits out, until the end of the input.
#include <iostream>
#include <string>

#include "support/gmp_oracle.hpp"

int main() {
  std::string x;
  std::string q;
  std::string p;
  while (std::cin >> x >> q >> p)
    std::cout << oracle::powm(x, q, p) << '\n';
  return 0;
}
