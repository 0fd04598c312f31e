#!/usr/bin/env bash
# Runs the README's examples (its ```console blocks) with the built program: each command must
# print what the README shows after it (run_examples.sh).
# Usage: check_readme_examples.sh SOURCE_DIR PROGRAM_DIR
set -uo pipefail
source_dir=$1
sed -n '/^```console$/,/^```$/p' "$source_dir/README.md" | grep -v '^```' |
  PATH="$2:$PATH" "$source_dir/tests/run_examples.sh" README.md
