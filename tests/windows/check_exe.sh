#!/usr/bin/env bash
# residuo.exe as Windows expects it: a manifest naming Windows 7 to 11 and asInvoker, the
# version information (product name, the project's version, the licence), subsystem version 6.1
# or later, no time stamp in the header, and no DLL but Windows' own.
#
# Usage: check_exe.sh RESIDUO_EXE OBJDUMP STRINGS VERSION LICENSE
set -euo pipefail
exe=$1
objdump=$2
strings=$3
version=$4
licence=$5

failed=0
fail() {
  echo "check_exe: $*" >&2
  failed=1
}

headers=$("$objdump" -p "$exe")
field() { awk -v name="$1" '$1 == name { print $2; exit }' <<<"$headers"; }
major=$(field MajorSubsystemVersion)
minor=$(field MinorSubsystemVersion)
if [ -z "$major" ] || [ "$major" -lt 6 ] || { [ "$major" -eq 6 ] && [ "$minor" -lt 1 ]; }; then
  fail "subsystem version $major.$minor, below 6.1 (Windows 7)"
fi
if ! grep -qE '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' <<<"$(TZ=UTC "$objdump" -p "$exe")"; then
  fail "a time stamp in the header: $(grep '^Time/Date' <<<"$headers")"
fi

# The resource directory's types (the entries of its first level): 16 the version
# information, 24 the manifest.
types=$({ grep -E '^[0-9a-f]+   Entry: ID: ' <<<"$headers" || true; } | awk '{ sub(/,/, "", $4); print $4 }' | sort | tr '\n' ' ')
[ "$types" = "0x000010 0x000018 " ] || fail "resource types $types, not the version and the manifest"

text=$("$strings" -a "$exe")
for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
  1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  grep -qF "<supportedOS Id=\"{$os}\"/>" <<<"$text" || fail "the manifest names no supportedOS $os"
done
grep -qF 'requestedExecutionLevel level="asInvoker"' <<<"$text" || fail "the manifest does not ask for asInvoker"

wide=$("$strings" -a -el "$exe")
copyright=$(grep -m1 '^Copyright (c) ' "$licence" || true)
licence_name=$(head -1 "$licence")
for value in ProductName residuo ProductVersion "$version" FileVersion "$version" \
  LegalCopyright "$copyright. $licence_name."; do
  grep -qxF -- "$value" <<<"$wide" || fail "the version information has no \"$value\""
done

# Only Windows' own DLLs: the exe needs nothing beside it.
while read -r dll; do
  case ${dll^^} in
    KERNEL32.DLL | MSVCRT.DLL | ADVAPI32.DLL | USER32.DLL) ;;
    *) fail "it imports $dll" ;;
  esac
done < <(awk '/DLL Name:/ { print $3 }' <<<"$headers")

[ "$failed" -eq 0 ] && echo "check_exe: $exe carries its manifest and version $version, subsystem $major.$minor"
exit "$failed"
