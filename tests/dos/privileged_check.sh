#!/usr/bin/env bash
# The card's executables keep their privileged instructions where their
# descriptor says: for each PROGRAM.EXE with its linked PROGRAM.elf, the
# descriptor ("Q24PRIV1", then start and end as 16-bit offsets in the code
# segment) is found in the file, every CLI, STI, MOV to or from CR0, SMSW
# and WBINVD of the code lies in [start, end), and each of them is there.
#
#   privileged_check.sh EXE ELF [EXE ELF ...]
#
# Exit 77 (skipped) when the files are missing (the dos build was not made).
set -euo pipefail
export LC_ALL=C
if [ $# -lt 2 ] || [ $(($# % 2)) -ne 0 ]; then
  echo "usage: $0 EXE ELF [EXE ELF ...]" >&2
  exit 2
fi

failures=0
while [ $# -gt 0 ]; do
  exe=$1 elf=$2
  shift 2
  if [ ! -f "$exe" ] || [ ! -f "$elf" ]; then
    echo "SKIPPED: $exe or $elf is missing (the dos build was not made)"
    exit 77
  fi
  name=$(basename "$exe")
  at=$(grep -obUa 'Q24PRIV1' "$exe" | head -n 1 | cut -d: -f1)
  if [ -z "$at" ]; then
    echo "FAIL $name: no Q24PRIV1 descriptor"
    failures=$((failures + 1))
    continue
  fi
  read -r start end < <(od -An -tu2 -j $((at + 8)) -N 4 "$exe")
  # The code, disassembled as the processor runs it (16-bit code with
  # 32-bit prefixes), from the start-up on: the descriptor's own bytes are
  # data.
  entry=$(nm "$elf" | awk '$3 == "_start" { print $1 }')
  found=$(objdump -d -Mi8086 --start-address=0x"$entry" -j .text "$elf" |
    awk -F'\t' 'NF >= 3 && $3 ~ /^(cli|sti|wbinvd|smsw|lmsw)( |$)|%cr0/ {
                  sub(/:$/, "", $1); gsub(/ /, "", $1); split($3, w, " "); kind = w[1]
                  if ($3 ~ /%cr0,/) kind = "cr0-read"; else if ($3 ~ /,%cr0/) kind = "cr0-write"
                  print $1, kind }')
  outside=""
  while read -r address kind; do
    [ -n "$address" ] || continue
    if [ $((0x$address)) -lt "$start" ] || [ $((0x$address)) -ge "$end" ]; then
      outside+="  $address $kind"$'\n'
    fi
  done <<<"$found"
  if [ -n "$outside" ]; then
    echo "FAIL $name: privileged instructions outside $start..$end:"
    printf '%s' "$outside"
    failures=$((failures + 1))
    continue
  fi
  missing=()
  for kind in cli sti wbinvd smsw cr0-read cr0-write; do
    awk -v k="$kind" '$2 == k { f = 1 } END { exit !f }' <<<"$found" || missing+=("$kind")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL $name: not in the privileged section: ${missing[*]}"
    failures=$((failures + 1))
    continue
  fi
  echo "ok   $name: descriptor at file offset $at, section $start..$end"
done
[ "$failures" -eq 0 ]
