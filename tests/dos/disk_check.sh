#!/usr/bin/env bash
# The boot-disk image Q24TOOLS.IMG of the card's build: its files in their
# order with their sizes and times (mdir), each file's bytes (the
# executables as built, the text files as their sources with CR LF line
# ends), each example compiled from the disk by the host build exactly as
# its original (output, exit code, what reached the card), and the same
# bytes from a second build of the card's programs and their image.
#
#   disk_check.sh CMAKE DOS_BUILD SOURCE_DIR HOST_BRENDAX CARDSIM WITH_Q24ROM REBUILD
#
# DOS_BUILD is the card's build that made the image; WITH_Q24ROM is 1 when
# the build has Q24ROM; REBUILD is 1 for the second build (the one place
# where a test run links the card's programs again: one host preset does it,
# the card's build being the same for all). Exit 77 (skipped, saying why) when the image or
# mtools is missing.
set -euo pipefail

if [ $# -ne 7 ]; then
  echo "usage: $0 CMAKE DOS_BUILD SOURCE_DIR HOST_BRENDAX CARDSIM WITH_Q24ROM REBUILD" >&2
  exit 2
fi
cmake=$1 dos_build=$2 source_dir=$3 brendax=$4 cardsim=$5 with_q24rom=$6 rebuild=$7
image=$dos_build/Q24TOOLS.IMG

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v mdir >/dev/null 2>&1 || skip "mtools is not installed (apt-get install mtools)"
[ -f "$image" ] || skip "$image is missing (the dos build was not made)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLSRC=/dev/null LC_ALL=C
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# NAME|SOURCE, in the order of the disk; a text SOURCE is relative to the
# source folder, an executable's to the build.
files=("READ.ME|platform/dos/disk/READ.ME" "BRENDAX.EXE|" "ZIRL.EXE|")
[ "$with_q24rom" = 1 ] && files+=("Q24ROM.EXE|")
files+=("FULL.SET|examples/full.setup" "WALKTHRU.SET|examples/walkthrough.setup"
  "USERBYTE.SET|examples/user_bytes.setup")

# What each file on the disk must hold.
mkdir "$work/expected" "$work/disk"
for f in "${files[@]}"; do
  IFS='|' read -r name source <<<"$f"
  if [ -z "$source" ]; then
    cp "$dos_build/$name" "$work/expected/$name"
  else
    sed 's/\r$//' "$source_dir/$source" | perl -pe 's/\n/\r\n/' >"$work/expected/$name"
    # sed ends the last line; keep the source's own last byte.
    [ -n "$(tail -c 1 "$source_dir/$source")" ] && perl -pi -e 's/\r\n\z//' "$work/expected/$name"
  fi
done

# The listing: name, size, date and time of each entry, in the disk's order.
# mdir gives "NAME EXT SIZE DATE TIME", the extension blank when there is none.
listing=$(mdir -i "$image" :: | awk '$NF ~ /^[0-9][0-9]:[0-9][0-9]$/ && NF == 5 {
  printf "%s.%s %s %s %s\n", $1, $2, $3, $4, $5 }')
expected=$(for f in "${files[@]}"; do
  name=${f%%|*}
  echo "$name $(stat -c %s "$work/expected/$name") 2026-12-31 12:00"
done)
if [ "$listing" = "$expected" ]; then
  echo "ok   the disk's files in their order, with sizes and times"
else
  fail "the disk's listing (< expected, > mdir)"
  diff <(echo "$expected") <(echo "$listing") || true
fi
mdir -i "$image" :: | grep -q 'has no label' || fail "the disk has a volume label"

for f in "${files[@]}"; do
  name=${f%%|*}
  mcopy -n -i "$image" "::$name" "$work/disk/$name" 2>/dev/null || { fail "$name: not on the disk"; continue; }
  if cmp -s "$work/expected/$name" "$work/disk/$name"; then
    echo "ok   $name"
  else
    fail "$name differs from what it must hold"
  fi
done

# Each example from the disk, CR LF and all, compiles as its original: the
# same output, exit code, service log and recorded setup on a fresh card.
run_brendax() { # FOLDER FILE
  (
    cd "$1"
    "$cardsim" init >/dev/null
    code=0
    printf 'y\n' | "$brendax" "$2" >run.out 2>run.err || code=$?
    echo "$code" >run.code
    "$cardsim" log >run.log
    "$cardsim" export >run.export
  )
}
for f in "${files[@]}"; do
  IFS='|' read -r name source <<<"$f"
  case $name in *.SET) ;; *) continue ;; esac
  mkdir -p "$work/orig/$name" "$work/dos/$name"
  cp "$source_dir/$source" "$work/orig/$name/$name"
  cp "$work/disk/$name" "$work/dos/$name/$name"
  run_brendax "$work/orig/$name" "$name"
  run_brendax "$work/dos/$name" "$name"
  same=1
  for part in out err code log export; do
    cmp -s "$work/orig/$name/run.$part" "$work/dos/$name/run.$part" || {
      fail "$name from the disk: its $part differs from the original's (< original, > disk)"
      diff "$work/orig/$name/run.$part" "$work/dos/$name/run.$part" | head -10 || true
      same=0
    }
  done
  [ "$(cat "$work/orig/$name/run.code")" = 0 ] || { fail "$name: the original was not recorded"; same=0; }
  [ "$same" = 1 ] && echo "ok   $name compiles from the disk as its original"
done

# A second build of the card's programs and their image, from the same
# sources in another folder, later and in another time zone, gives the same
# bytes.
second=$work/second-build
if [ "$rebuild" != 1 ]; then
  echo "--   the second build is left to the preset that makes it (Q24_DOS_REBUILD_CHECK)"
elif ! TZ=Pacific/Kiritimati "$cmake" -S "$source_dir" -B "$second" \
  --toolchain "$source_dir/cmake/dos-toolchain.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel \
  >"$work/second.log" 2>&1 ||
  ! TZ=Pacific/Kiritimati "$cmake" --build "$second" -j 2 >>"$work/second.log" 2>&1; then
  fail "the second build failed:"
  tail -20 "$work/second.log"
elif cmp -s "$image" "$second/Q24TOOLS.IMG"; then
  echo "ok   a second build gives the same image"
else
  fail "a second build gives another image"
  cmp -l "$image" "$second/Q24TOOLS.IMG" | head -5 || true
fi
[ "$failures" -eq 0 ]
