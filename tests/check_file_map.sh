#!/usr/bin/env bash
# The developer's guide's map of the files (the table under its heading "The layout") names every
# file under src/: each path in the first column of the table (`a/b.{hpp,cpp}` for both,
# `a/b.cpp`, `c.cpp` for two files of one folder, `*` in a pattern) counts, and a file none of
# them names is reported, as is a name that matches nothing (a file moved or gone).
# Usage: check_file_map.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1

names=()
while IFS= read -r row; do
  cell=${row#| }
  cell=${cell%% |*}
  folder=
  while [[ $cell =~ \`([^\`]+)\`(.*) ]]; do
    token=${BASH_REMATCH[1]}
    cell=${BASH_REMATCH[2]}
    if [[ $token == */* ]]; then
      folder=${token%/*}
    elif [ -n "$folder" ]; then
      token=$folder/$token
    fi
    if [[ $token =~ ^(.*)\{([^}]*)\}(.*)$ ]]; then
      IFS=, read -ra endings <<<"${BASH_REMATCH[2]}"
      for ending in "${endings[@]}"; do names+=("${BASH_REMATCH[1]}$ending${BASH_REMATCH[3]}"); done
    else
      names+=("$token")
    fi
  done
done < <(sed -n '/^## The layout$/,/^## /p' CONTRIBUTING.md | grep '^| `')

missing=()
while IFS= read -r file; do
  found=
  for name in "${names[@]}"; do
    # shellcheck disable=SC2053
    if [[ $file == $name ]]; then
      found=1
      break
    fi
  done
  [ -n "$found" ] || missing+=("$file")
done < <(find src -type f | LC_ALL=C sort)

shopt -s nullglob
stale=()
for name in "${names[@]}"; do
  # shellcheck disable=SC2206
  matches=($name)
  [ ${#matches[@]} -gt 0 ] && [ -e "${matches[0]}" ] || stale+=("$name")
done

failed=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAIL: the file map in CONTRIBUTING.md does not name these files:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  failed=1
fi
if [ ${#stale[@]} -gt 0 ]; then
  echo "FAIL: the file map in CONTRIBUTING.md names what is not there:" >&2
  printf '  %s\n' "${stale[@]}" >&2
  failed=1
fi
exit $failed
