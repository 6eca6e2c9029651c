#!/usr/bin/env bash
# End-to-end proof of the song options in the real program: under Xvfb and a dummy JACK
# server, with a private HOME.
#
#   options-e2e.sh land PROGRAM ARTEFACTS WMCLOSE WAVCHECK ONSETS
#     A first run loads a 440 Hz loop into player 5 (JORV_LOAD) and saves the project
#     (JORV_SAVE_TO). The project is given two options, as a CREATE leaves them: option 1 the
#     session as saved, option 2 the same session with a 660 Hz loop on player 5 (a melodic
#     player). A second run opens it (JORV_OPEN) and records the master (JORV_BOUNCE); keys
#     start player 5 with the transport (5 held, Space: the window gets the keys from a lone
#     Shift and a click on strip 1, as in life-e2e.sh), and a click on the chord
#     screen's next-option arrow asks for option 2. Its loop is decoded on the options pool,
#     the option lands on the hand-over bar the log names, and in the recording the 440 Hz
#     loop gives way to the 660 Hz one on that bar line, within one audio block, counted from
#     the bar the transport started on. The screenshot shows the chord screen's option row.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4" wavcheck="$5" onsets="$6"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home options
out="$home/out"
mkdir -p "$out"

case "$mode" in
  land)
    python3 "$here/make-tone.py" "$home/low.wav" 4 48000 440 || fail "could not make the first loop"
    python3 "$here/make-tone.py" "$home/high.wav" 4 48000 660 || fail "could not make the second loop"

    # 1. The project as the first run saves it.
    # Closed once the loop has loaded and the window has settled: a close asked for while the
    # window is still being made is lost with it.
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 60 \
      --wait-for "load strip 5: low\.wav" --settle 1 \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/first-run" \
      JORV_LOAD=",,,,$home/low.wav" JORV_SAVE_TO="$out/base.jorv" JORV_NO_WELCOME=1 \
      JORV_WINDOW=1420x900 >"$tmp/out1" 2>&1
    status=$?
    cat "$tmp/out1"
    [ $status -eq 0 ] || fail "first run: runner exited $status"
    [ -f "$out/base.jorv" ] || fail "first run: JORV_SAVE_TO wrote no project"
    mv "$log" "$artefacts/first-run/diagnostics.log"

    # 2. Two options: the session as saved, and the same with the 660 Hz loop on player 5.
    python3 - "$out/base.jorv" "$out/options.jorv" "$home/low.wav" "$home/high.wav" <<'PY' \
      || fail "could not write the project with options"
import copy, json, sys
base, target, low, high = sys.argv[1:5]
project = json.load(open(base, encoding="utf-8"))
players = project.get("players", [])
if len(players) < 5 or players[4].get("samplePath") != low:
    sys.exit("player 5 does not hold the first loop")
# Both loops play through the resampling engine (at the project's own tempo, so unchanged):
# with no stretcher latency their onsets in the recording are the frames they start on.
players[4]["engine"] = 1
session = {k: v for k, v in project.items() if k not in ("options", "scenes")}
second = copy.deepcopy(session)
second["players"][4]["samplePath"] = high
project["options"] = {"current": 0, "slots": [
    {"state": 2, "anchor": 0, "leader": -1, "name": "AS CREATED", "why": "as CREATE landed it",
     "session": session},
    {"state": 2, "anchor": 2, "leader": 4, "name": "MELODIC LOOP", "why": "a higher line",
     "session": second},
]}
with open(target, "w", encoding="utf-8", newline="\r\n") as f:
    json.dump(project, f, indent=2)
PY
    cp "$out/options.jorv" "$artefacts/"

    # 3. Opened, played, recorded; option 2 asked for from the chord screen. The window's
    # content sits at 80, 104 (the 24-pixel menu bar); at 1420 wide the chord screen is the
    # master bar's cell at x 387-695, its next-option arrow the 24 pixels at the cell's right
    # end on the top half of the bar.
    drive="$drive_common"'
waitfor "project: opened options\.jorv$" 300 || exit 1
waitfor "bounce: recording$" 300 || exit 1
focusmain
xdotool mousemove 300 200 click 1
sleep 1
xdotool keydown 5
sleep 0.3
xdotool key space
sleep 0.3
xdotool keyup 5
sleep 4
xdotool mousemove 762 117 click 1
waitfor "options: option 2 of 2 " 300 || exit 1
sleep 0.8
import -window root "'"$artefacts"'/option-landed.png"'
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --when-started "$drive" --wait-for "bounce: saved master\.wav$" --screenshot "$artefacts/options.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_OPEN="$out/options.jorv" JORV_BOUNCE="13:$out/master.wav" JORV_NO_WELCOME=1 \
      JORV_WINDOW=1420x900 >"$tmp/out2" 2>&1
    status=$?
    cat "$tmp/out2"
    cp "$out/master.wav" "$artefacts/" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out2" || fail "the program did not end with status 0"
    [ -s "$artefacts/option-landed.png" ] || fail "no screenshot of the landing"
    has "project: opened options\.jorv$"
    has "options: option 2 waits for 1 sample\(s\) to decode$"
    has "options: option 2 of 2 \(MELODIC LOOP\) lands on bar [0-9]+ -- 1 melodic strips change, "
    bar="$(grep -Eo 'options: option 2 of 2 \(MELODIC LOOP\) lands on bar [0-9]+' "$log" | head -n1 | grep -Eo '[0-9]+$')"
    [ "$(grep -Ec "${stamp}options: option 2 of 2 " "$log")" = "1" ] || fail "option 2 landed more than once"
    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    # Silent until the transport starts: the take's own fades are not looked at.
    "$wavcheck" "$out/master.wav" 2 24 48000 "$seconds" 0 || fail "the master recording"

    # The recording: the 440 Hz loop from the transport's start (bar 0), the 660 Hz one from
    # the hand-over bar (124 BPM: 92903.2 frames a bar), and the first loop gone after it.
    "$onsets" "$out/master.wav" 440 660 >"$tmp/onsets" || { cat "$tmp/onsets"; fail "a loop is missing"; }
    cat "$tmp/onsets"
    python3 - "$tmp/onsets" "$bar" "$out/master.wav" <<'PY' || fail "option 2 does not take over on its bar line"
import sys, wave
onsets = {int(l.split()[0]): int(l.split()[1]) for l in open(sys.argv[1])}
bar = int(sys.argv[2])
frames_a_bar = 48000 * 60 * 4 / 124
expected = onsets[440] + bar * frames_a_bar
print(f"option 2 lands on bar {bar}: 660 Hz at frame {onsets[660]}, bar line at {expected:.1f}, "
      f"off by {onsets[660] - expected:.1f}")
ok = abs(onsets[660] - expected) <= 256

# After the bar only the new loop sounds: 440 Hz power falls below a tenth of 660 Hz's.
import math
w = wave.open(sys.argv[3], "rb")
rate, width, n = w.getframerate(), w.getsampwidth(), w.getnframes()
data = w.readframes(n)
left = [int.from_bytes(data[i:i + width], "little", signed=True) for i in range(0, len(data), width * 2)]
def power(hz, a, b):
    re = sum(left[i] * math.cos(2 * math.pi * hz * i / rate) for i in range(a, b))
    im = sum(left[i] * math.sin(2 * math.pi * hz * i / rate) for i in range(a, b))
    return re * re + im * im
a = onsets[660] + 4800
b = min(a + 24000, len(left) - 4800)
before_a = max(onsets[440] + 4800, onsets[660] - 28800)
low_after, high_after = power(440, a, b), power(660, a, b)
low_before, high_before = power(440, before_a, before_a + 24000), power(660, before_a, before_a + 24000)
print(f"before the bar: 440 Hz {low_before:.3g}, 660 Hz {high_before:.3g}; after: 440 Hz {low_after:.3g}, 660 Hz {high_after:.3g}")
ok = ok and b > a and low_after < 0.1 * high_after and high_before < 0.1 * low_before
sys.exit(0 if ok else 1)
PY
    last_is "quit: device closed, shutdown complete"
    ;;

  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
