#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks the tree: exactly the program at bin/residuo,
# its manual page at share/man/man1/ and, in share/doc/residuo/, the changelog and the licence
# as a machine-readable copyright file; the compressed ones without name or time stamp and equal
# to their sources.
# Usage: check_install_tree.sh CMAKE BUILD_DIR CONFIG PREFIX SOURCE_DIR
set -uo pipefail
cmake=$1 build_dir=$2 config=$3 prefix=$4 source_dir=$5

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$prefix"
config_args=()
[ -n "$config" ] && config_args=(--config "$config")
if ! "$cmake" --install "$build_dir" --prefix "$prefix" "${config_args[@]}"; then
  echo "FAIL: cmake --install failed (is the residuo target built?)" >&2
  exit 1
fi

# Nothing but the runtime files: no test programs, libraries or headers. Each file that can be
# compressed is there once, compressed or (without gzip at build time) as it is.
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
expected=$'bin/residuo\nshare/doc/residuo/changelog\nshare/doc/residuo/copyright\nshare/man/man1/residuo.1'
if [ "$(sed 's/\.gz$//' <<<"$installed")" != "$expected" ]; then
  fail "the installed tree should hold these (the changelog and the page compressed or not):" \
       $'\n'"$expected"$'\n'"it holds:"$'\n'"$installed"
fi

binary=$prefix/bin/residuo
if [ ! -f "$binary" ] || [ ! -x "$binary" ]; then fail "$binary is not an executable file"; fi

# A file installed compressed or not: mode 644, its content its source's.
check_installed() {
  local installed_path=$1 source=$2
  for file in "$installed_path.gz" "$installed_path"; do
    [ -f "$file" ] || continue
    [ "$(stat -c %a "$file")" = 644 ] || fail "$file has mode $(stat -c %a "$file"), not 644"
    if [ "${file%.gz}" != "$file" ]; then
      if ! gzip -t "$file"; then
        fail "$file is not a valid gzip file"
        return
      fi
      cmp -s <(gzip -dc "$file") "$source" || fail "$file does not decompress to $source"
      # gzip -n: header flags (byte 4) without FNAME and a zero time stamp (bytes 5 to 8),
      # so that every build of the package gives the same bytes.
      header=$(od -An -tx1 -j3 -N5 "$file" | tr -d ' \n')
      [ "$header" = 0000000000 ] || fail "$file keeps a file name or time stamp: $header"
    else
      cmp -s "$file" "$source" || fail "$file differs from $source"
    fi
    return
  done
}
check_installed "$prefix/share/man/man1/residuo.1" "$source_dir/man/residuo.1"
check_installed "$prefix/share/doc/residuo/changelog" "$source_dir/packaging/changelog"

# The copyright file in Debian's machine-readable format: one paragraph for every file, under
# the licence in LICENSE, its text word for word.
copyright=$prefix/share/doc/residuo/copyright
if [ -f "$copyright" ]; then
  [ "$(stat -c %a "$copyright")" = 644 ] || fail "$copyright has mode $(stat -c %a "$copyright")"
  head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$copyright does not start with the format 1.0 line"
  grep -qx 'Files: \*' "$copyright" || fail "$copyright has no paragraph for every file"
  holders=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
  grep -qxF "Copyright: $holders" "$copyright" ||
    fail "$copyright does not name the copyright holders as LICENSE does ($holders)"
  grep -qx 'License: Expat' "$copyright" || fail "$copyright does not give the MIT (Expat) licence"
  # The licence text: each line indented by one blank, each empty line a lone point.
  licence_text=$(sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed -e 's/^ \.$//' -e 's/^ //')
  expected_text=$(sed -n '/^Copyright (c)/,$p' "$source_dir/LICENSE" | tail -n +3)
  [ "$licence_text" = "$expected_text" ] || fail "$copyright does not hold the text of LICENSE"
fi

[ "$failures" -eq 0 ]
