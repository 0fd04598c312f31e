#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks the tree: exactly the program at bin/residuo
# and its manual page at share/man/man1/, the page compressed without name or time stamp and
# equal to its source.
# Usage: check_install_tree.sh CMAKE BUILD_DIR CONFIG PREFIX MANPAGE_SOURCE
set -uo pipefail
cmake=$1 build_dir=$2 config=$3 prefix=$4 manpage_source=$5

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

# Nothing but the runtime files: no test programs, libraries or headers.
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
page=""
case "$installed" in
  $'bin/residuo\nshare/man/man1/residuo.1.gz') page=$prefix/share/man/man1/residuo.1.gz ;;
  $'bin/residuo\nshare/man/man1/residuo.1') page=$prefix/share/man/man1/residuo.1 ;;
  *) fail "the installed tree should hold bin/residuo and share/man/man1/residuo.1[.gz]," \
          "it holds:"$'\n'"$installed" ;;
esac

binary=$prefix/bin/residuo
if [ ! -f "$binary" ] || [ ! -x "$binary" ]; then fail "$binary is not an executable file"; fi

if [ -n "$page" ]; then
  [ "$(stat -c %a "$page")" = 644 ] || fail "$page has mode $(stat -c %a "$page"), not 644"
  if [ "${page%.gz}" != "$page" ]; then
    if ! gzip -t "$page"; then
      fail "$page is not a valid gzip file"
    else
      cmp -s <(gzip -dc "$page") "$manpage_source" ||
        fail "$page does not decompress to $manpage_source"
      # gzip -n: header flags (byte 4) without FNAME and a zero time stamp (bytes 5 to 8),
      # so that every build of the package gives the same bytes.
      header=$(od -An -tx1 -j3 -N5 "$page" | tr -d ' \n')
      [ "$header" = 0000000000 ] || fail "$page keeps a file name or time stamp: $header"
    fi
  else
    cmp -s "$page" "$manpage_source" || fail "$page differs from $manpage_source"
  fi
fi

[ "$failures" -eq 0 ]
