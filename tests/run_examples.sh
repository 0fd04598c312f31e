#!/usr/bin/env bash
# Runs a document's examples as a reader would type them: every line "$ COMMAND" runs in one
# shell, in order, in an empty folder of its own, and what the commands print must be the lines
# that follow them in the document, up to the next command. Where the examples define the
# recipe that takes a residue from a transcript (a shell function named residue), the recipe
# must also take a 255-digit residue whole: all its screen lines, as one line of digits.
# Usage: run_examples.sh NAME < EXAMPLES, with residuo on PATH; NAME says where they come from.
set -uo pipefail
name=$1
examples=$(cat; echo .)
examples=${examples%.}
if ! grep -q '^\$ ' <<<"$examples"; then
  echo "FAIL: $name has no example (\"\$ command\" line)" >&2
  exit 1
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# The script echoes each command as the document shows it, then runs it: its whole output is
# then the document's text when every command prints what is shown.
script=$folder/examples.sh
{
  while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
      printf 'printf "%%s\\n" %q\n%s\n' "$line" "${line#\$ }"
    fi
  done <<<"$examples"
  cat <<'CHECK'
if declare -F residue >/dev/null; then
  x=2718281828459045235360287471352662497757247093699959574966967627724076630353547594571382179
  q=3141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825
  p=$(printf '9%.0s' {1..255})
  whole=$(residuo "$x" "$q" "$p")
  taken=$(printf '%s\n%s\n%s\n\n' "$x" "$q" "$p" | residuo | residue)
  if [ "${#whole}" -ne 255 ] || [ "$taken" != "$whole" ]; then
    printf 'the recipe took "%s" from a transcript whose residue is "%s" (%s digits)\n' \
      "$taken" "$whole" "${#whole}"
  fi
fi
CHECK
} >"$script"
printed=$(cd "$folder" && bash "$script" 2>&1; echo .)
printed=${printed%.}
if [ "$printed" != "$examples" ]; then
  echo "FAIL: the examples of $name print"$'\n'"$printed(end)"$'\n'"where it shows"$'\n'"$examples(end)" >&2
  exit 1
fi
