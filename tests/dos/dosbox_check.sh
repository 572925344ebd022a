#!/usr/bin/env bash
# The card's build run in a DOS that nobody here wrote: DOSBox, headless.
# Runs BRENDAX.EXE, ZIRL.EXE and Q24ROM.EXE from the boot disk (a copy of
# Q24TOOLS.IMG mounted as A:, since DOSBox writes to a mounted image) and the
# platform probe PROBE.EXE from C: through one batch file on C:, with
# standard output redirected to files and each exit code read through an
# ERRORLEVEL ladder, and compares them with the host build's runs of the same
# commands (standard output byte for byte after CR LF -> LF; DOSBox cannot
# redirect standard error) and with the expected codes.
#
# Then whole compiles: BRXTEST.EXE, a copy of BRENDAX.EXE pointed at the
# ROM stand-in STANDIN.COM (resident, it answers the setup service and keeps
# its requests), run through LAUNCH.COM (standard error into a file). Their
# standard output, standard error, exit code and requests must equal the
# host build's on the same files, on a factory card.
#
#   dosbox_check.sh DOS_DIR HOST_BRENDAX HOST_ZIRL HOST_Q24ROM CARDSIM STANDIN LAUNCH
#
# DOS_DIR holds Q24TOOLS.IMG, BRENDAX.EXE, PROBE.EXE, and BRENDAX's link map
# beside them. Exit 77 (skipped, with one line saying why) when dosbox or
# the DOS build is missing.
set -euo pipefail

if [ $# -ne 7 ]; then
  echo "usage: $0 DOS_DIR HOST_BRENDAX HOST_ZIRL HOST_Q24ROM CARDSIM STANDIN LAUNCH" >&2
  exit 2
fi
dos_dir=$1 host_brendax=$2 host_zirl=$3 host_q24rom=$4 cardsim=$5 standin=$6 launch=$7
map=$dos_dir/BRENDAX.map

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v dosbox >/dev/null 2>&1 || skip "dosbox is not installed (apt-get install dosbox)"
for file in Q24TOOLS.IMG BRENDAX.EXE PROBE.EXE; do
  [ -f "$dos_dir/$file" ] || skip "$dos_dir/$file is missing (the dos build was not made)"
done
[ -f "$map" ] || skip "$map is missing (the dos build was not made)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c host=$work/host
mkdir -p "$drive" "$host"
cp "$dos_dir"/PROBE.EXE "$drive"/
cp "$dos_dir"/Q24TOOLS.IMG "$work"/A.IMG
cp "$dos_dir"/BRENDAX.EXE "$drive"/BRXTEST.EXE
cp "$standin" "$drive"/STANDIN.COM
cp "$launch" "$drive"/LAUNCH.COM

# The far pointers' places in BRENDAX.EXE: after the 32-byte header and the
# code, at the symbols' addresses in the data segment.
file_offset() {
  local code at
  code=$(awk '$2 == "__code_size" && $3 == "=" { print $1; exit }' "$map")
  at=$(awk -v name="$1" '$2 == name && $1 ~ /^0x/ { print $1; exit }' "$map")
  [ -n "$code" ] && [ -n "$at" ] || { echo "FAIL: the map names no $1" >&2; exit 1; }
  printf '%04X' $((32 + code + at))
}
entry_at=$(file_offset q24SetupServiceEntry)
block_at=$(file_offset q24RomIdBlock)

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
  # Setup files: CR LF, Ctrl-Z, lines across the lexer's 8 KB reads, 1 MB.
  printf 'y\r\n' >"$1/Y.TXT"
  printf '%s\r\n' '; every statement' 'serial_console_enable: yes' 'serial_console_baud: 19200' \
    'local_com_port_a: secondary' 'local_com_port_b: off' 'local_lpt_port: 278h' \
    'keyboard_test: off' 'keyboard_lock: on' 'user_information: "Rig \x41\t2"' \
    'floppy_setup: a_only' 'ide_drive_check: master_and_slave' 'ide_drive_check_secondary: master' \
    'video_memory_allocation: 2048' 'video_enable: off' 'usb_enable: off' 'ide_boot_swap: yes' \
    >"$1/CRLF.SET"
  printf 'usb_enable: off\r\nuser_information: 72 105 0x21\r\n\032video_enable: off\r\n' \
    >"$1/CTRLZ.SET"
  awk 'BEGIN { for (i = 0; i < 700; i++)
                 printf "%s\r\n", (i % 3 ? "; comment " i : "usb_enable: " (i % 2 ? "on" : "off")) }' \
    </dev/null >"$1/ACROSS.SET"
  awk 'BEGIN { for (i = 0; i < 16000; i++)
                 printf "%s\r\n", (i % 1000 ? "; " sprintf("%062d", i) : "keyboard_lock: on") }' \
    </dev/null >"$1/BIG.SET"
  printf 'usb_enable: off\r\nserial_console_baud: 1234\r\n' >"$1/BAUD.SET"
  printf 'usb_enable: off video_enable: on\r\nbogus\r\nusb_enable: on\r\n' >"$1/SYNTAX.SET"
}
export LC_ALL=C
make_inputs "$drive"
make_inputs "$host"

# NAME|PROGRAM|ARGUMENTS|STANDARD INPUT|EXIT CODE; NAME at most 8 letters,
# as it names DOS files. DOSBox's ROM is no 7Q24: BRENDAX stops at its board
# check (so the invalid switch too), ZIRL warns and goes on to the image
# checks and the question. Q24ROM refuses to save or compare there before
# it touches a port; its /I shows DOSBox's own ROM, which the host's card
# can't stand in for, so that case is checked for what it says of it.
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
  "QUSAGE|Q24ROM||EMPTY.TXT|2"
  "QSAVE|Q24ROM|/S OLD.BIN|EMPTY.TXT|2"
  "QCOMPARE|Q24ROM|/C SMALL.BIN|EMPTY.TXT|2"
  "QIDENT|Q24ROM|/I|EMPTY.TXT|0"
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

# The compiles: NAME|ARGUMENTS|STANDARD INPUT, on the stand-in.
compiles=(
  "CCRLF|/q CRLF.SET|EMPTY.TXT"
  "CYES|CRLF.SET|Y.TXT"
  "CNO|CRLF.SET|NO.TXT"
  "CDEFAULT|/n /q CTRLZ.SET|EMPTY.TXT"
  "CACROSS|/q ACROSS.SET|EMPTY.TXT"
  "CBIG|/q BIG.SET|EMPTY.TXT"
  "CBAUD|/q BAUD.SET|EMPTY.TXT"
  "CSYNTAX|/q SYNTAX.SET|EMPTY.TXT"
  "CRESET|/d /q|EMPTY.TXT"
)

{
  for c in "${cases[@]}"; do
    IFS='|' read -r name program args input code <<<"$c"
    # The programs of the boot disk run from it; the probe is not on it.
    where=A:\\
    [ "$program" = PROBE ] && where=
    echo "$where$program.EXE $args <$input >$name.OUT"
    echo "call ERR.BAT $name.ERR"
  done
  echo "STANDIN $entry_at $block_at"
  for c in "${compiles[@]}"; do
    IFS='|' read -r name args input <<<"$c"
    echo "LAUNCH $name.SER BRXTEST.EXE $args <$input >$name.OUT"
    echo "call ERR.BAT $name.ERR"
    echo "STANDIN D $name.REQ"
  done
  echo "exit"
} | sed 's/$/\r/' >"$drive/RUN.BAT"

# Headless, with its configuration in the scratch folder.
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 150 dosbox -noconsole -c "config -set cpu cycles=max" \
  -c "imgmount a $work/A.IMG -t floppy" -c "mount c $drive" -c "c:" -c "RUN.BAT" \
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
  elif [ "$name" = QIDENT ]; then
    # The running BIOS's column: DOSBox's signature, not a 7Q24's.
    if grep -q '^            Running BIOS$' "$work/$name.dos" &&
      grep -q '^7Q24 BIOS   no$' "$work/$name.dos"; then
      cp "$work/$name.dos" "$work/$name.host"
    else
      echo "DOSBox's ROM not shown as a foreign BIOS" >"$work/$name.host"
    fi
    host_code=$code
  else
    host_program=$host_brendax
    [ "$program" = ZIRL ] && host_program=$host_zirl
    [ "$program" = Q24ROM ] && host_program=$host_q24rom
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
# The refused save left nothing behind.
if [ -e "$drive/OLD.BIN" ] || ls "$drive" | grep -qi '^Q24ROM.*\.TMP$'; then
  echo "FAIL QSAVE: the refused save left a file"
  failures=$((failures + 1))
fi
# Each compile on a factory card of the host build, against DOSBox's run.
for c in "${compiles[@]}"; do
  IFS='|' read -r name args input <<<"$c"
  if [ ! -f "$drive/$name.OUT" ] || [ ! -f "$drive/$name.ERR" ] || [ ! -f "$drive/$name.REQ" ]; then
    echo "FAIL $name: no output, exit code or requests from DOSBox"
    failures=$((failures + 1))
    continue
  fi
  card=$work/card-$name
  mkdir -p "$card"
  cp "$host"/*.SET "$host"/*.TXT "$card"/
  host_code=0
  # shellcheck disable=SC2086  # the arguments are words, as on DOS
  (cd "$card" && "$cardsim" init >/dev/null &&
    "$host_brendax" $args <"$input" >"$work/$name.hout" 2>"$work/$name.herr") || host_code=$?
  (cd "$card" && "$cardsim" log) >"$work/$name.hreq"
  got_code=$(tr -d ' \r\n' <"$drive/$name.ERR")
  sed 's/\r$//' "$drive/$name.OUT" >"$work/$name.dout"
  sed 's/\r$//' "$drive/$name.SER" >"$work/$name.derr"
  problem=""
  cmp -s "$work/$name.dout" "$work/$name.hout" || problem="standard output"
  cmp -s "$work/$name.derr" "$work/$name.herr" || problem="$problem standard error"
  cmp -s "$drive/$name.REQ" "$work/$name.hreq" || problem="$problem requests"
  [ "$got_code" = "$host_code" ] || problem="$problem exit code ($got_code, host $host_code)"
  if [ -n "$problem" ]; then
    echo "FAIL $name: $problem differ from the host build's (< DOS, > host)"
    for part in out err; do
      diff "$work/$name.d$part" "$work/$name.h$part" | head -10 || true
    done
    diff "$drive/$name.REQ" "$work/$name.hreq" | head -10 || true
    failures=$((failures + 1))
  else
    echo "ok   $name (exit $host_code, $(wc -l <"$work/$name.hreq") requests)"
  fi
done
[ "$failures" -eq 0 ]
