#!/usr/bin/env bash
# The card's build run in a DOS that nobody here wrote: DOSBox, headless.
# Runs BRENDAX.EXE and ZIRL.EXE from the boot disk (a copy of Q24TOOLS.IMG
# mounted as A:, since DOSBox writes to a mounted image) and the platform
# probe PROBE.EXE from C: through one batch file on C:, with standard output
# redirected to files and each exit code read through an ERRORLEVEL ladder,
# and compares them with the host build's runs of the same commands
# (standard output byte for byte after CR LF -> LF; DOSBox cannot redirect
# standard error) and with the expected codes.
#
#   dosbox_check.sh DOS_DIR HOST_BRENDAX HOST_ZIRL CARDSIM
#
# DOS_DIR holds Q24TOOLS.IMG and PROBE.EXE. Exit 77 (skipped, with one line
# saying why) when dosbox or the DOS build is missing.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 DOS_DIR HOST_BRENDAX HOST_ZIRL CARDSIM" >&2
  exit 2
fi
dos_dir=$1 host_brendax=$2 host_zirl=$3 cardsim=$4

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v dosbox >/dev/null 2>&1 || skip "dosbox is not installed (apt-get install dosbox)"
for file in Q24TOOLS.IMG PROBE.EXE; do
  [ -f "$dos_dir/$file" ] || skip "$dos_dir/$file is missing (the dos build was not made)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c host=$work/host
mkdir -p "$drive" "$host"
cp "$dos_dir"/PROBE.EXE "$drive"/
cp "$dos_dir"/Q24TOOLS.IMG "$work"/A.IMG

# Input files, the same in both folders.
make_inputs() {
  : >"$1/EMPTY.TXT"
  printf 'n\r\n' >"$1/NO.TXT"
  # 256 bytes of an image: 00h to FFh.
  awk 'BEGIN { for (i = 0; i < 256; i++) printf "%c", i }' </dev/null >"$1/SMALL.BIN"
  printf 'short\r\nexactly8\r\nlonger than eight\n\r\nlast' >"$1/LINES.TXT"
  printf 'one\r\ntwo\rthree\r\n\032after the end' >"$1/TEXT.TXT"
  awk 'BEGIN { for (i = 0; i < 300; i++) printf "%c", i % 256 }' </dev/null >"$1/RECS.BIN"
  # 20 KB, read in three parts with a progress line rewritten after each.
  awk 'BEGIN { for (i = 0; i < 20480; i++) printf "%c", (i * 7) % 256 }' </dev/null >"$1/LARGE.BIN"
}
export LC_ALL=C
make_inputs "$drive"
make_inputs "$host"

# NAME|PROGRAM|ARGUMENTS|STANDARD INPUT|EXIT CODE; NAME at most 8 letters,
# as it names DOS files. DOSBox's ROM is no 7Q24: BRENDAX stops at its board
# check (so the invalid switch too), ZIRL warns and goes on to the image
# checks and the question.
cases=(
  "BUSAGE|BRENDAX||EMPTY.TXT|10"
  "BSTAMP|BRENDAX|/.|EMPTY.TXT|10"
  "BSWITCH|BRENDAX|/X|EMPTY.TXT|10"
  "BBOARD|BRENDAX|X.SET|EMPTY.TXT|10"
  "ZUSAGE|ZIRL||EMPTY.TXT|2"
  "ZDECLINE|ZIRL|E000 0000 SMALL.BIN|NO.TXT|2"
  "ZPROGRES|ZIRL|E000 0000 LARGE.BIN|NO.TXT|2"
  "ZMISSING|ZIRL|E000 0000 NONE.BIN|EMPTY.TXT|2"
  "ZNOTREC|ZIRL|E000 0000 TEXT.TXT|EMPTY.TXT|2"
  "PROBE|PROBE|one  two	three|LINES.TXT|43"
  "PBREAK|PROBE|BREAK|EMPTY.TXT|255"
)

# The ladder: CALL ERR.BAT FILE writes the exit code of the last program.
{
  for ((n = 255; n >= 1; n--)); do echo "if errorlevel $n goto e$n"; done
  echo "echo 0 >%1"
  echo "goto end"
  for ((n = 255; n >= 1; n--)); do printf ':e%d\r\necho %d >%%1\r\ngoto end\r\n' "$n" "$n"; done
  echo ":end"
} | sed 's/$/\r/; s/\r\r$/\r/' >"$drive/ERR.BAT"

{
  for c in "${cases[@]}"; do
    IFS='|' read -r name program args input code <<<"$c"
    # The programs of the boot disk run from it; the probe is not on it.
    where=A:\\
    [ "$program" = PROBE ] && where=
    echo "$where$program.EXE $args <$input >$name.OUT"
    echo "call ERR.BAT $name.ERR"
  done
  echo "exit"
} | sed 's/$/\r/' >"$drive/RUN.BAT"

# Headless, with its configuration in the scratch folder.
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 120 dosbox -noconsole -c "imgmount a $work/A.IMG -t floppy" -c "mount c $drive" \
  -c "c:" -c "RUN.BAT" \
  >"$work/dosbox.log" 2>&1 || {
  echo "dosbox did not finish the batch:"
  tail -n 30 "$work/dosbox.log"
  exit 1
}

# The host build: a card whose ROM is not a 7Q24's, as DOSBox's is not.
(cd "$host" && "$cardsim" init >/dev/null && "$cardsim" set rom.signature=DOSBOX >/dev/null)

# What the probe gives under the host build's rules for these inputs.
probe_expected() {
  printf '%s\n' \
    'args 4: [PROBE] [one] [two] [three]' \
    'line <short>' 'line <exactly8>' 'piece <longer t>' 'piece <han eigh>' 'line <t>' \
    'line <>' 'line <last>' 'end of input' \
    'missing text 1' 'text <one' 'twothree' '>' 'after the end 0' \
    'missing records 2' 'size 300' 'records 2 last byte FF' 'then 0' 'record 1: 1 from 80' \
    'heap: reused 1, 20000 1, 60000 0' 'blocks DDDDCCCCBBBBAAAA' \
    'heap above the blocks 0, in its own room 1' 'machine status word bit 0: 0'
  printf 'last line without its end'
}

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r name program args input code <<<"$c"
  if [ ! -f "$drive/$name.OUT" ] || [ ! -f "$drive/$name.ERR" ]; then
    echo "FAIL $name: no output or exit code from DOSBox"
    failures=$((failures + 1))
    continue
  fi
  got_code=$(tr -d ' \r\n' <"$drive/$name.ERR")
  sed 's/\r$//' "$drive/$name.OUT" >"$work/$name.dos"
  if [ "$name" = PBREAK ]; then
    printf 'args 2: [PROBE] [BREAK]\nheld in the buffer' >"$work/$name.host"
    host_code=$code
  elif [ "$program" = PROBE ]; then
    probe_expected >"$work/$name.host"
    host_code=$code
  else
    host_program=$host_brendax
    [ "$program" = ZIRL ] && host_program=$host_zirl
    host_code=0
    # shellcheck disable=SC2086  # the arguments are words, as on DOS
    (cd "$host" && "$host_program" $args <"$input" >"$work/$name.host" 2>/dev/null) || host_code=$?
  fi
  line_feeds=$(tr -cd '\n' <"$drive/$name.OUT" | wc -c)
  line_ends=$(grep -c $'\r$' "$drive/$name.OUT" || true)
  if [ "$line_feeds" -ne "$line_ends" ]; then
    echo "FAIL $name: $line_feeds line feeds under DOS, of which only $line_ends after a CR"
    failures=$((failures + 1))
    continue
  fi
  if ! cmp -s "$work/$name.dos" "$work/$name.host"; then
    echo "FAIL $name: standard output differs from the host build's (< DOS, > host)"
    diff "$work/$name.dos" "$work/$name.host" | head -20 || true
    failures=$((failures + 1))
  elif [ "$got_code" != "$code" ] || [ "$host_code" != "$code" ]; then
    echo "FAIL $name: exit code $got_code under DOS, $host_code on the host, $code expected"
    failures=$((failures + 1))
  else
    echo "ok   $name (exit $code)"
  fi
done
[ "$failures" -eq 0 ]
