// x^q mod p on JavaScript's BigInt, right-to-left square-and-multiply: what a web user would
// otherwise run.
export function powMod(x, q, p) {
  let result = 1n % p;
  let square = x % p;
  for (let bits = q; bits > 0n; bits >>= 1n) {
    if (bits & 1n) result = (result * square) % p;
    square = (square * square) % p;
  }
  return result;
}
