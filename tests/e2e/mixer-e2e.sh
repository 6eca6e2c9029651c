#!/usr/bin/env bash
# End-to-end proof of the mixer, driven by synthesised input.
#
#   mixer-e2e.sh PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#
# Under Xvfb with a dummy JACK server (whose capture ports are the program's device inputs)
# and a private HOME: a 1500 Hz tone loads into player 1 and plays (JORV_LOAD,
# JORV_AUTOPLAY) while the master is recorded (JORV_BOUNCE). Control+M opens the mixer; the
# "+" column adds a live-input channel on input 1, which a JACK client feeds with a 240 Hz
# sine; its LIVE pill monitors it and its GAIN row, clicked at the right end, drives it too
# hot for the interface, so the red warning shows over the mixer. Player 1's PAN row is set
# half right; two inserts are chosen from the slot menus (COMP, then EQ8), the second is
# dragged above the first and opened in the insert editor; last, player 1's M pill mutes it,
# and once the take holds three seconds more the master bar's REC button ends it
# (JORV_BOUNCE's long length is only a bound): the take ends after the mute however long the
# clicks took.
# Checked: the log (the mixer's layout line, the added channel, the editor on EQ8), the
# input matrix saved with the channel on, monitored and its gain up, the autosaved project
# (player 1 muted, panned half right, its rack EQ8 then COMP), the red warning
# in the screenshot's mixer header, and the master recording: the tone alone at first, the
# input's sine once monitored, and only the sine after the mute. Screenshot, logs and files
# are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" wavcheck="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home mixer
# The JACK client that feeds the input is ours to stop, whatever happens.
trap 'kill "$(cat "$tmp/home/tone.pid" 2>/dev/null)" 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$home/out"
tone="$home/tone.wav"
python3 "$here/make-tone.py" "$tone" 4 48000 1500 || fail "could not make the test sound"
out="$home/out/mixer.wav"

# The window sits at 80,80 with a 24-pixel menu bar; the mixer opens under the 52-pixel
# master bar, its strips under its 18-pixel header: strip rows start at y = 174. With the
# add column a 1280-pixel window gives strips of 176 pixels every 177: player 1's strip at
# x = 80, the first extra's at x = 257. Rows in a strip (input rows shown): source row
# 36-52 (LIVE at x 127-160), GAIN row 54-70 (its fader 0-146), insert slots from 234 every
# 18, PAN 342-358, the S/M/play row 360-383 (M at x 23-44).
script="$drive_common"'
sleep 2
focusmain
xdotool mousemove 300 200 click 1; sleep 0.3
xdotool key ctrl+m
waitfor "mixer: open"
sleep 1.5
xdotool mousemove 277 189 click 1
waitfor "mixer: \+ added EXTRA 1 on IN 1"
jack_simple_client >/dev/null 2>&1 &
echo $! >"$JORV_E2E_HOME/tone.pid"
for _ in $(seq 100); do jack_lsp | grep -qx "jack_simple_client:output1" && break; sleep 0.1; done
jack_connect jack_simple_client:output1 "Jorv Studio:in_1"
sleep 1
xdotool mousemove 401 218 click 1
sleep 1.5
xdotool mousemove 214 524 click 1
sleep 0.5
xdotool mousemove 140 416 click 1; sleep 0.8; xdotool key Down Return; sleep 0.8
xdotool mousemove 140 434 click 1; sleep 0.8; xdotool key Down Down Return; sleep 0.8
xdotool mousemove 140 434 mousedown 1
for y in 431 428 424 420 416 412 410; do xdotool mousemove 140 $y; sleep 0.05; done
sleep 0.3
xdotool mouseup 1
sleep 1
xdotool mousemove 402 236 click 1
sleep 1
xdotool mousemove 140 416 click 1
waitfor "fx: editor 1\.1 "
sleep 1
xdotool mousemove 114 546 click 1
# The project as autosaved (every second here) after the edits, taken before the take ends:
# the runner closes the program as soon as the take is saved. Taken again after the take
# where the program has not quit yet, which only makes it later.
sleep 3
autosave="$JORV_E2E_HOME/.config/Jorv Studio/Recovery/autosave.jorv"
cp "$autosave" "$JORV_E2E_HOME/autosaved.jorv"
endtake 3 || exit 1
cp "$autosave" "$JORV_E2E_HOME/autosaved.later" 2>/dev/null \
  && mv "$JORV_E2E_HOME/autosaved.later" "$JORV_E2E_HOME/autosaved.jorv"
true'

"$here/run-app.sh" --program "$program" --home "$home" --timeout 180 \
  --wait-for "bounce: saved mixer\.wav$" --screenshot "$artefacts/mixer.png" \
  --when-started "($script) >\"\$JORV_E2E_HOME/script.log\" 2>&1 &" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
  JORV_LOAD="$tone" JORV_AUTOPLAY=1 JORV_BOUNCE="120:$out" JORV_AUTOSAVE_SECS=1 JORV_NO_WELCOME=1 \
  JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out" && cp "$home/script.log" "$artefacts/" 2>/dev/null
{ [ $status -eq 0 ] && grep -qx 'exit: 0' "$tmp/out"; } || fail "the run ended with status $status, or the program did not end cleanly"

# The log.
has "mixer: open · mixer 1280x643 \| 1 strips w 176 visible 1 \| strip h 625 wave 52 vol 293 \| \+ available: Add a live-input channel \| players 1$"
has "mixer: \+ added EXTRA 1 on IN 1$"
has "fx: editor 1\.1 EQ8$"
has "bounce: recording$"
seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
awk -v s="${seconds:-999}" 'BEGIN { exit !(s < 110) }' || fail "REC did not end the take (${seconds:-no} s)"

# The files: the input matrix and the project autosaved after the edits.
cp "$support/inputs.json" "$home/autosaved.jorv" "$out" "$artefacts/" 2>/dev/null
python3 - "$support/inputs.json" "$home/autosaved.jorv" <<'PY' || fail "the saved files do not hold the mixer's edits"
import json, sys
inputs = json.load(open(sys.argv[1], encoding="utf-8"))
rows = {r.get("player", -1): r for r in inputs.get("links", [])}
row = rows.get(24)
print("input row 24:", row)
ok = row is not None and row.get("channel") is True and row.get("live") is True and row.get("first") == 0
ok = ok and row.get("gainDb", 0) > 20
project = json.load(open(sys.argv[2], encoding="utf-8"))
player = project["players"][0]
kinds = [slot.get("kind") for slot in player.get("fx", [])]
print("player 1: mute", player.get("mute"), "pan", player.get("pan"), "fx", kinds)
ok = ok and player.get("mute") is True and abs(player.get("pan", 0) - 0.5) < 0.02
ok = ok and kinds[:2] == ["EQ8", "COMP"]
sys.exit(0 if ok else 1)
PY

# The screenshot: the red warning in the mixer's header (y 156-173, right of x 240).
python3 - "$artefacts/mixer.png" <<'PY' || fail "no red warning over the mixer"
import subprocess, sys
text = subprocess.run(["convert", sys.argv[1], "-crop", "1000x18+240+156", "+repage", "txt:-"],
                      capture_output=True, text=True, check=True).stdout
red = 0
for line in text.splitlines()[1:]:
    rgb = line.split("(")[1].split(")")[0].split(",")[:3]
    r, g, b = (float(v) for v in rgb)
    red += r > 180 and g < 140 and b < 150 and r - g > 80
print("red pixels in the mixer header:", red)
sys.exit(0 if red >= 30 else 1)
PY

# The master recording: the tone alone, then the monitored input, then only the input.
"$wavcheck" "$out" 2 24 48000 "$seconds" 5 || fail "the master recording"
python3 - "$out" <<'PY' || fail "the recording does not follow the mixer's edits"
import math, sys, wave
w = wave.open(sys.argv[1])
rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
raw = w.readframes(w.getnframes())
step = width * channels
left = [int.from_bytes(raw[i:i + width], "little", signed=True) / float(1 << (8 * width - 1))
        for i in range(0, len(raw) - step + 1, step)]
n = 4800
hann = [0.5 - 0.5 * math.cos(2 * math.pi * k / (n - 1)) for k in range(n)]
def level(block, hz):
    c = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x, h in zip(block, hann):
        s1, s2 = x * h + c * s1 - s2, s1
    return 4 * math.sqrt(max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / n
windows = []
for start in range(0, len(left) - n, n):
    block = left[start:start + n]
    windows.append((level(block, 1500.0), level(block, 240.0)))
for k, (tone, sine) in enumerate(windows):
    print(f"{k * 0.1:5.1f} s  tone {tone:.4f}  input {sine:.4f}")
# The tone alone reads about 0.25: heard from 0.05, gone below 0.01. On a loaded machine the
# dummy server's late blocks leave a little of every frequency in a window: the last second
# is judged as a whole.
tone_alone = [k for k, (t, s) in enumerate(windows) if t > 0.05 and s < 0.01]
with_input = [k for k, (t, s) in enumerate(windows) if s > 0.05]
tail = windows[-10:]
ok = bool(tone_alone) and bool(with_input) and tone_alone[0] < with_input[0]
ok = ok and all(s > 0.05 for t, s in tail) and sum(t for t, s in tail) / len(tail) < 0.01
print("tone alone from", tone_alone[:1], "input from", with_input[:1], "ok" if ok else "FAILED")
sys.exit(0 if ok else 1)
PY
echo "mixer end to end: pass"
