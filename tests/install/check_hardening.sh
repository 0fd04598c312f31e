#!/usr/bin/env bash
# The installed program is hardened as a Debian package build would make it: a position-
# independent executable, its relocations read-only and bound at start-up (full RELRO), and
# stack-protected functions; on x86 no frame larger than a page is taken without being probed
# page by page (-fstack-clash-protection) and its functions open with the landing instruction
# that control-flow protection (-fcf-protection) puts where an indirect branch may arrive.
# Usage: check_hardening.sh PREFIX
set -uo pipefail
binary=$1/bin/residuo

failures=0
fail() {
  echo "FAIL: $binary $1" >&2
  failures=1
}

header=$(readelf -h -W "$binary") || { fail "is not an ELF file readelf can read"; exit 1; }
dynamic=$(readelf -d -W "$binary")
segments=$(readelf -l -W "$binary")
symbols=$(readelf --dyn-syms -W "$binary")

grep -q 'Type:[[:space:]]*DYN' <<<"$header" || fail "is not position-independent (ELF type is not DYN)"
grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "is not marked PIE"
grep -q 'GNU_RELRO' <<<"$segments" || fail "has no read-only relocation segment (RELRO)"
grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "binds its symbols lazily (no BIND_NOW)"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "has no stack-protected function"
if grep -qE 'Machine:.*(X86-64|80386)' <<<"$header"; then
  # Stack-clash protection: a frame larger than a page is taken a page at a time, each page
  # probed as it is, so no single subtraction from the stack pointer passes 4096. (The
  # program's own frames are all smaller; hardening-check looks for another form of the probe
  # loop and says "unknown".)
  code=$(objdump -d --no-show-raw-insn "$binary")
  largest=0
  while read -r amount; do
    [ $((amount)) -gt "$largest" ] && largest=$((amount))
  done < <(sed -nE 's/.*sub[lq]?[[:space:]]+\$(0x[0-9a-f]+),%(rsp|esp)$/\1/p' <<<"$code")
  [ "$largest" -le 4096 ] ||
    fail "takes a frame of $largest bytes at once, unprobed (no -fstack-clash-protection)"
  main_start=$(grep -m1 -A1 '<main>:' <<<"$code" | tail -1)
  grep -qE 'endbr(64|32)' <<<"$main_start" ||
    fail "has no control-flow protection: main starts with \"${main_start#*:}\", not endbr"
fi
[ "$failures" -eq 0 ]
