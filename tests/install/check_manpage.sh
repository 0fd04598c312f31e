#!/usr/bin/env bash
# Renders the installed manual page at 80 columns and fails on any warning of the formatter;
# the commands of its EXAMPLES section, run with the installed program, must print what the
# page shows (run_examples.sh).
# Uses man-db's man (which also reads a compressed page) or else groff; exits 77 (skipped)
# when neither is there.
# Usage: check_manpage.sh PREFIX
set -uo pipefail
prefix=$1

page=
for candidate in "$prefix/share/man/man1/residuo.1.gz" "$prefix/share/man/man1/residuo.1"; do
  [ -f "$candidate" ] && page=$candidate
done
if [ -z "$page" ]; then
  echo "FAIL: no manual page under $prefix/share/man/man1" >&2
  exit 1
fi

errors=$(mktemp)
rendered=$(mktemp)
trap 'rm -f "$errors" "$rendered"' EXIT
export LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat
unset MANOPT

if command -v man >/dev/null 2>&1; then
  man --warnings=w -l "$page" >"$rendered" 2>"$errors"
  status=$?
elif command -v groff >/dev/null 2>&1; then
  gzip -dcf "$page" | groff -man -ww -Tutf8 >"$rendered" 2>"$errors"
  status=$?
else
  echo "neither man nor groff is installed: the manual page is not rendered" >&2
  exit 77
fi

failures=0
if [ "$status" -ne 0 ] || [ -s "$errors" ]; then
  echo "FAIL: rendering $page gave status $status and these messages:" >&2
  cat "$errors" >&2
  failures=1
fi
# The NAME line must be what whatis and apropos read: "residuo \- ..." on its own.
plain=$(sed 's/.\x08//g' "$rendered")
grep -qE '^ +residuo - residue of x\^q mod p' <<<"$plain" || {
  echo "FAIL: the rendered page has no NAME line \"residuo - ...\"" >&2
  failures=1
}
if command -v lexgrog >/dev/null 2>&1; then
  lexgrog "$page" >/dev/null || {
    echo "FAIL: lexgrog cannot read the NAME section of $page" >&2
    failures=1
  }
fi
# No output line wider than the 80 columns asked for.
width=$(wc -L <<<"$plain")
[ "$width" -le 80 ] || {
  echo "FAIL: the rendered page has lines of $width columns, more than 80" >&2
  failures=1
}
# EXAMPLES: its blocks of commands ("$ COMMAND") and what they print, run with the installed
# program.
examples=$(sed -n '/^EXAMPLES$/,/^[A-Z]/p' <<<"$plain" | sed '1d;$d' | sed 's/^       //' |
  awk 'BEGIN { RS = ""; ORS = "\n" } /^\$ /')
PATH="$prefix/bin:$PATH" "$(dirname "$0")/../run_examples.sh" "the manual page" <<<"$examples" ||
  failures=1
[ "$failures" -eq 0 ]
