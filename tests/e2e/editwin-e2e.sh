#!/usr/bin/env bash
# End-to-end proof of the edit window in the real program: under Xvfb and a dummy JACK
# server, with a private HOME.
#
#   editwin-e2e.sh PROGRAM ARTEFACTS WMCLOSE WAVCHECK ONSETS
#     A short 1 kHz tone is loaded on strip 1 as a one-shot with no notes (JORV_LOAD,
#     JORV_MODE), the edit window opens on it in the roll (JORV_EDITWIN), the players play
#     (JORV_AUTOPLAY) and the master is recorded (JORV_BOUNCE). A synthesised click (xdotool)
#     on the roll's row 0 writes one note; the window is screenshotted with the note in it.
#     The master recording then holds the tone once a bar, as the written note plays it.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" wavcheck="$4" onsets="$5"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home editwin
out="$home/out"
mkdir -p "$out"
python3 "$here/make-tone.py" "$home/tone.wav" 0.12 48000 1000 || fail "could not make the tone"

# Beside the program: once the master is being recorded (silent so far: the one-shot has no
# notes), wait a few seconds, click just past beat 1 on the roll's row 0, keep the screen.
click="$drive_common"'
waitfor "edit window: strip 1 roll notes at screen " 300 || exit 1
waitfor "bounce: recording$" 300 || exit 1
sleep 4
line=$(grep -E "edit window: strip 1 roll notes at screen " "$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log" | tail -n 1)
read -r x y w y0 beats < <(echo "$line" | sed -E "s/.*screen ([0-9]+),([0-9]+) ([0-9]+)x[0-9]+, row 0 at y ([0-9-]+), ([0-9.]+) beats.*/\1 \2 \3 \4 \5/")
[ "$y0" -gt 0 ] || { echo "row 0 is not shown" >&2; exit 1; }
cx=$(python3 -c "print(int($x + $w * 1.1 / $beats))")
focusmain
xdotool mousemove "$cx" "$y0" sleep 0.3 click 1
echo "clicked at $cx,$y0" >&2
sleep 1
import -window root "'"$artefacts/edit-window.png"'"
'

"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
  --wait-for "bounce: saved editwin\.wav$" --when-started "$click" --screenshot "$artefacts/end.png" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
  JORV_LOAD="$home/tone.wav" JORV_MODE="s" JORV_EDITWIN="0:roll" JORV_AUTOPLAY=1 \
  JORV_BOUNCE="20:$out/editwin.wav" JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out1" 2>&1
status=$?
cat "$tmp/out1"
cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out1" || fail "the program did not end with status 0"
[ -s "$artefacts/edit-window.png" ] || fail "no screenshot of the edit window"
has "load strip 1: tone\.wav "
has "edit window: strip 1 roll notes at screen [0-9]+,[0-9]+ [0-9]+x[0-9]+, row 0 at y [0-9]+"
cp "$out/editwin.wav" "$artefacts/" 2>/dev/null
seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
"$wavcheck" "$out/editwin.wav" 2 24 48000 "$seconds" 0 || fail "the master recording"
"$onsets" --every "$out/editwin.wav" 1000 >"$tmp/onsets" || { cat "$tmp/onsets"; fail "the written note is never heard"; }
cat "$tmp/onsets" | tee "$artefacts/onsets.txt"
python3 - "$tmp/onsets" <<'PY' || fail "the written note does not play once a bar"
import sys
rows = {line.split()[0]: [int(v) for v in line.split()[1:]] for line in open(sys.argv[1])}
onsets = rows.get("1000", [])
bar = 4 * 48000 * 60 / 124
gaps = [b - a for a, b in zip(onsets, onsets[1:])]
for g in gaps:
    print(f"note {g} frames after the one before, a bar is {bar:.1f}")
first = onsets[0] if onsets else -1
print(f"first heard at frame {first}: silent before the click")
# The recording starts about four seconds before the click: nothing sounds before it.
sys.exit(0 if first > 3 * 48000 and sum(1 for g in gaps if abs(g - bar) <= 256) >= 2 else 1)
PY
last_is "quit: device closed, shutdown complete"
echo "PASS"
