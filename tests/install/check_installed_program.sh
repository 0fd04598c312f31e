#!/usr/bin/env bash
# Runs the installed program through a pipe, as the manual page shows it: the copy under the
# prefix must work on its own (no library from the build tree) and compute 5^3 mod 13 = 8.
# Usage: check_installed_program.sh PREFIX
set -uo pipefail
binary=$1/bin/residuo

output=$(printf '5\n3\n13\n\n' | "$binary")
status=$?
failures=0
if [ "$status" -ne 0 ]; then
  echo "FAIL: the installed residuo exited with status $status, not 0" >&2
  failures=1
fi
if ! grep -qx 'RESIDUO :       8' <<<"$output"; then
  echo "FAIL: the installed residuo did not show the residue 8; it wrote:"$'\n'"$output" >&2
  failures=1
fi
[ "$failures" -eq 0 ]
