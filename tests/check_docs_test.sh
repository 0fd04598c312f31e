#!/usr/bin/env bash
# The documents' checks (check_file_map.sh, check_doc_paths.sh) on a small tree of their own: a
# sound one passes both, and each fault of the table below fails its check with a line naming
# what is wrong.
# Usage: check_docs_test.sh TESTS_DIR
set -uo pipefail
tests=$(cd "$1" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# The sound tree: two files under src/, a script, and a guide whose map names them all.
make_tree() {
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/src/console" "$tree/script"
  touch "$tree/src/main.cpp" "$tree/src/console/keys.hpp" "$tree/src/console/keys.cpp"
  touch "$tree/script/test"
  cat >"$tree/CONTRIBUTING.md" <<'EOF'
# Guide

See [the layout](#the-layout) and the [README](README.md#quick-start).

## The layout

| Path | What it holds |
|---|---|
| `src/main.cpp` | the entry |
| `src/console/keys.{hpp,cpp}` | the keys |

## Tests

| Key | Effect |
|---|---|
| `*` | a key table's first cell, which names no file |

Run `script/test --verbose`.
EOF
  cat >"$tree/README.md" <<'EOF'
# residuo

## Quick start

    script/test
EOF
}

# Each fault: its name, the check that must find it, a change to the sound tree, and a piece of
# the line the check must print.
faults=(
  "file not in the map|map|touch src/console/screen.hpp|src/console/screen.hpp"
  "file in the map gone|map|rm src/main.cpp|names what is not there"
  "one of a pair gone|map|rm src/console/keys.cpp|src/console/keys.cpp"
  "map heading renamed|map|sed -i 's/^## The layout/## Files/' CONTRIBUTING.md|does not name"
  "path in prose gone|paths|rm script/test|no script/test"
  "link to a file gone|paths|rm README.md|no ./README.md"
  "anchor in another file gone|paths|sed -i 's/^## Quick start/## Start/' README.md|no heading \"quick-start\""
  "anchor in the same file gone|paths|sed -i 's/^## The layout/## Layout/' CONTRIBUTING.md|no heading \"the-layout\""
)

check() {
  case $1 in
    map) "$tests/check_file_map.sh" "$tree" ;;
    paths) "$tests/check_doc_paths.sh" "$tree" CONTRIBUTING.md README.md ;;
  esac
}

failed=0
make_tree
for name in map paths; do
  if ! output=$(check "$name" 2>&1); then
    printf 'FAIL: the %s check refuses the sound tree:\n%s\n' "$name" "$output" >&2
    failed=1
  fi
done
for fault in "${faults[@]}"; do
  IFS='|' read -r name which change expected <<<"$fault"
  make_tree
  (cd "$tree" && eval "$change")
  if output=$(check "$which" 2>&1); then
    printf 'FAIL: %s: the %s check passes\n' "$name" "$which" >&2
    failed=1
  elif [[ $output != *"$expected"* ]]; then
    printf 'FAIL: %s: the %s check says\n%s\nwithout "%s"\n' "$name" "$which" "$output" "$expected" >&2
    failed=1
  fi
done
exit $failed
