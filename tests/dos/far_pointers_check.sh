#!/usr/bin/env bash
# The ROM's setup-service entry and identification block are far pointers in
# BRENDAX.EXE's data segment that its link map names: at the offsets the map
# gives, the file holds F000:FFE6 and F000:FF00 (offset, then segment), and
# the code holds no immediate far call to the ROM (9Ah E6h FFh 00h F0h).
#
#   far_pointers_check.sh EXE MAP
#
# Exit 77 (skipped) when the card's build was not made.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 EXE MAP" >&2
  exit 2
fi
exe=$1 map=$2
[ -f "$exe" ] && [ -f "$map" ] || {
  echo "SKIPPED: $exe or $map is missing (the dos build was not made)"
  exit 77
}

# The value of a symbol as the map lists it (its first address on the line).
symbol() {
  awk -v name="$1" '$2 == name && $1 ~ /^0x/ { print $1; exit }
                    $3 == "=" && $2 == name && $1 ~ /^0x/ { print $1; exit }' "$map"
}
code_size=$(awk '$2 == "__code_size" && $3 == "=" { print $1; exit }' "$map")
[ -n "$code_size" ] || { echo "FAIL: the map names no __code_size"; exit 1; }

status=0
check() { # symbol expected-hex
  local at
  at=$(symbol "$1")
  if [ -z "$at" ]; then
    echo "FAIL: the map names no $1"
    status=1
    return
  fi
  # The data segment follows the 32-byte header and the code.
  local offset=$((32 + code_size + at))
  local bytes
  bytes=$(od -An -tx1 -j "$offset" -N 4 "$exe" | tr -d ' \n')
  if [ "$bytes" != "$2" ]; then
    echo "FAIL: $1 at file offset $offset holds $bytes, not $2"
    status=1
  else
    echo "ok: $1 at file offset $offset holds $bytes"
  fi
}
check q24SetupServiceEntry e6ff00f0
check q24RomIdBlock 00ff00f0
if od -An -tx1 -v "$exe" | tr -d ' \n' | grep -q '9ae6ff00f0'; then
  echo "FAIL: $exe holds an immediate far call to F000:FFE6"
  status=1
fi
exit $status
