#!/usr/bin/env bash
# What `cmake --install` puts into a prefix, file for file: the host build's
# programs, manual pages and examples, and the card's build's executables
# and boot-disk image; and every manual page passes groff's check without a
# warning.
#
#   install_check.sh CMAKE HOST_BUILD DOS_BUILD SOURCE_DIR WITH_Q24ROM
#
# DOS_BUILD is the card's build (build/dos, the dos preset's); its
# part is skipped when it was not made. WITH_Q24ROM is 1 when the build has
# Q24ROM. Exit 77 (skipped, saying why) without groff.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 CMAKE HOST_BUILD DOS_BUILD SOURCE_DIR WITH_Q24ROM" >&2
  exit 2
fi
cmake=$1 host_build=$2 dos_build=$3 source_dir=$4 with_q24rom=$5

command -v groff >/dev/null 2>&1 || { echo "SKIPPED: groff is not installed (apt-get install groff-base)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Every file and link under PREFIX, relative, one a line, sorted.
listing() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# compare NAME EXPECTED GOT: the two listings are the same.
compare() {
  if [ "$2" = "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: the installed files differ (< expected, > installed)"
    diff <(echo "$2") <(echo "$3") || true
    failures=$((failures + 1))
  fi
}

programs="brendax cardrun cardsim zirl"
[ "$with_q24rom" = 1 ] && programs="brendax cardrun cardsim q24rom zirl"
expected=$(
  for p in $programs; do echo "bin/$p"; done
  for e in full.setup user_bytes.setup walkthrough.setup; do echo "share/doc/7q24/examples/$e"; done
  for p in $programs; do echo "share/man/man1/$p.1"; done
)
"$cmake" --install "$host_build" --prefix "$work/host" >/dev/null
compare "host install" "$expected" "$(listing "$work/host")"

for page in "$work"/host/share/man/man1/*.1; do
  name=$(basename "$page")
  if ! warnings=$(groff -man -ww -z "$page" 2>&1) || [ -n "$warnings" ]; then
    echo "FAIL $name: groff -man -ww -z"
    echo "$warnings"
    failures=$((failures + 1))
  elif grep -q '@[A-Z_]*@' "$page"; then
    echo "FAIL $name: a placeholder is left: $(grep -o '@[A-Z_]*@' "$page" | head -1)"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done

for e in full.setup user_bytes.setup walkthrough.setup; do
  cmp -s "$source_dir/examples/$e" "$work/host/share/doc/7q24/examples/$e" || {
    echo "FAIL examples/$e is not installed as it is"
    failures=$((failures + 1))
  }
done

if [ -f "$dos_build/CMakeCache.txt" ]; then
  executables="BRENDAX.EXE ZIRL.EXE"
  [ "$with_q24rom" = 1 ] && executables="BRENDAX.EXE Q24ROM.EXE ZIRL.EXE"
  expected=$(for f in $executables Q24TOOLS.IMG; do echo "share/7q24/dos/$f"; done | LC_ALL=C sort)
  "$cmake" --install "$dos_build" --prefix "$work/dos" >/dev/null
  compare "card's build install" "$expected" "$(listing "$work/dos")"
  for f in $executables Q24TOOLS.IMG; do
    cmp -s "$dos_build/$f" "$work/dos/share/7q24/dos/$f" || {
      echo "FAIL $f is not installed as built"
      failures=$((failures + 1))
    }
  done
else
  echo "the card's build was not made: its install is not checked"
fi
[ "$failures" -eq 0 ]
