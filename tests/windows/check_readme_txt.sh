#!/usr/bin/env bash
# The Windows user's guide (packaging/windows/README.txt) against the program: every command it
# shows at a "C:\residuo>" prompt runs under wine's cmd, one after the other in one cmd as a
# user would type them, in a folder holding residuo.exe and the guide's keys.txt, and must
# print what the guide shows below it. The PowerShell lines are not run: wine has no PowerShell.
#
# Usage: check_readme_txt.sh GUIDE RESIDUO_EXE WINE_PROGRAM
set -euo pipefail
guide=$(realpath "$1")
exe=$(realpath "$2")
wine=$(realpath "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/residuo.exe"
# The guide's keys.txt: x, q and p on a line each, and the empty answer to the question.
printf '5\r\n3\r\n13\r\n\r\n' >"$work/keys.txt"

# The commands, each after a line that marks where its output starts, and what the guide shows
# for each: the lines indented as the example below the prompt, up to the next prompt or the
# next line of prose.
awk -v work="$work" '
  function close_expected() { if (n > 0) close(work "/expected." n) }
  /^      C:\\residuo> / {
    close_expected()
    n++
    print "echo @@@ " n > (work "/commands.txt")
    print substr($0, length("      C:\\residuo> ") + 1) > (work "/commands.txt")
    printf "" > (work "/expected." n)
    blanks = 0
    showing = 1
    next
  }
  showing && /^ *$/ { blanks++; next }
  showing && /^      / {
    for (; blanks > 0; blanks--) print "" > (work "/expected." n)
    print substr($0, 7) > (work "/expected." n)
    next
  }
  { showing = 0; blanks = 0 }
  END { close_expected(); print "echo @@@ end" > (work "/commands.txt"); print n > (work "/count") }
' "$guide"
count=$(cat "$work/count")
if [ "$count" -lt 1 ]; then
  echo "check_readme_txt: no command at a C:\\residuo> prompt in $guide" >&2
  exit 1
fi

sed -i 's/$/\r/' "$work/commands.txt"
(cd "$work" && "$wine" cmd /q <commands.txt >output.txt 2>&1)
tr -d '\r' <"$work/output.txt" | awk -v work="$work" '
  /^@@@ / { if (file != "") close(file); file = work "/got." $2; printf "" > file; next }
  file != "" { print > file }
'

failed=0
for i in $(seq 1 "$count"); do
  # Blank lines at the end of an output are no difference.
  trim() { sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$1"; }
  if ! diff -u --label "guide, command $i" --label "wine's cmd" <(trim "$work/expected.$i") \
    <(trim "$work/got.$i"); then
    echo "check_readme_txt: command $i: $(sed -n "$((2 * i))p" "$work/commands.txt" | tr -d '\r')" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "check_readme_txt: $count commands print what the guide shows"
exit "$failed"
