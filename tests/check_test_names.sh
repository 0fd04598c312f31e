#!/usr/bin/env bash
# The names of the tests, as GoogleTest lists them (`--gtest_list_tests`, which is also where
# CTest takes its names from): printable ASCII only, no line longer than 160 characters, and
# the same on every run (no addresses or other bytes of an object). A parameter that GoogleTest
# can only print as its object's bytes, or a case's text printed raw, breaks them.
# Usage: check_test_names.sh EMULATOR TEST_PROGRAM...   (EMULATOR may be empty)
set -uo pipefail
emulator=$1
shift
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=1
}

for program in "$@"; do
  name=$(basename "$program")
  # shellcheck disable=SC2086
  first=$($emulator "$program" --gtest_list_tests) || { fail "$name cannot list its tests"; continue; }
  # shellcheck disable=SC2086
  second=$($emulator "$program" --gtest_list_tests)
  [ "$first" = "$second" ] ||
    fail "$name lists its tests differently from run to run:"$'\n'"$(diff <(echo "$first") <(echo "$second") | head -6)"
  unprintable=$(LC_ALL=C grep -n '[^ -~]' <<<"$first" | head -3)
  [ -z "$unprintable" ] ||
    fail "$name lists bytes other than printable ASCII:"$'\n'"$(cat -v <<<"$unprintable" | cut -c1-120)"
  long=$(awk 'length($0) > 160 { print NR ": " substr($0, 1, 160) "..." }' <<<"$first" | head -3)
  [ -z "$long" ] || fail "$name lists lines longer than 160 characters:"$'\n'"$long"
done
[ "$failures" -eq 0 ]
