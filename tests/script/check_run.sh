#!/usr/bin/env bash
# script/run as a newcomer meets it. In a build folder of its own, the first run must show
# the configure and the build as they happen (they take a while); in a folder where the
# program is built already, it must start the program without a word of its own.
# Usage: check_run.sh SOURCE_DIR BUILT_DIR VERSION
set -uo pipefail
source_dir=$1
built_dir=$2
version=$3
failures=0

scratch=$(mktemp -d)
runner=
cleanup() {
  [ -n "$runner" ] && kill -- "-$runner" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# A fresh folder: the progress must reach standard error before the build is over, so the
# run is stopped (the whole process group) as soon as the first file compiles.
setsid env BUILD_DIR="$scratch/build" "$source_dir/script/run" --version \
  >"$scratch/out" 2>"$scratch/err" </dev/null &
runner=$!
for _ in $(seq 1200); do
  grep -q 'Building CXX object' "$scratch/err" && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
kill -- "-$runner" 2>/dev/null
wait "$runner" 2>/dev/null
runner=
for expected in 'configuring the build' 'Configuring done' 'Building CXX object'; do
  if ! grep -q "$expected" "$scratch/err"; then
    echo "FAIL: a first script/run did not show \"$expected\"; its standard error:" >&2
    cat "$scratch/err" >&2
    failures=1
  fi
done

# A built folder: only the program's own output.
out=$(BUILD_DIR="$built_dir" "$source_dir/script/run" --version 2>"$scratch/err2" </dev/null)
if [ "$out" != "residuo $version" ] || [ -s "$scratch/err2" ]; then
  echo "FAIL: script/run in a built folder wrote \"$out\" and on standard error:" >&2
  cat "$scratch/err2" >&2
  failures=1
fi
[ "$failures" -eq 0 ]
