#!/usr/bin/env bash
# End-to-end proof of synth presets on players, driven by the scripted synth hooks.
#
#   synth-e2e.sh presets PROGRAM ARTEFACTS WMCLOSE
#     Under Xvfb with a dummy JACK server and a private HOME. First run: the hooks put the
#     factory presets ACID 303 on strip 1 and PAD on strip 3 while the window is built
#     (JORV_SYNTH), give strip 1 a line of notes (JORV_CARD_NOTES), turn the synth cards of
#     strips 1 and 3 to FILTER and AMP (JORV_SYNTH_CARD), save strip 1's sound as a user
#     preset typed "my acid" (JORV_PRESET_SAVE), open strip 3's pick list and press its name
#     again (JORV_PRESET_MENU with "swap"), log the synth faces' geometry (JORV_SYNTH_GEOM)
#     and save the project as the window is built (JORV_SAVE_TO); a screenshot shows the
#     synth faces with their cards. The preset file is "MY ACID.jorvsynth", a "jorv-synth 1"
#     text named MY ACID; the project holds player 1 as a synth playing ACID 303 with notes. Second run: the project is opened, the players
#     play (JORV_AUTOPLAY) and the master is recorded (JORV_BOUNCE): the synth is heard.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home synth
out="$home/out"
mkdir -p "$support" "$out"

case "$mode" in
  presets)
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 --size 1920x1080 \
      --wait-for "hook: preset menu second press, list open = " --screenshot "$artefacts/synth-faces.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/first-run" \
      JORV_SYNTH="0:ACID 303,2:PAD" JORV_CARD_NOTES="0" JORV_SYNTH_CARD="0:filter,2:amp" \
      JORV_PRESET_SAVE="0:my acid" JORV_PRESET_MENU="2:swap" JORV_PRESET_MENU_DELAY=3000 \
      JORV_SYNTH_GEOM=2500 JORV_SAVE_TO="$out/synth.jorv" JORV_NO_WELCOME=1 \
      JORV_WINDOW=1900x1000 >"$tmp/out1" 2>&1
    status=$?
    cat "$tmp/out1"
    [ $status -eq 0 ] || fail "first run: runner exited $status"
    grep -qx 'exit: 0' "$tmp/out1" || fail "first run: the program did not end with status 0"
    [ -s "$artefacts/synth-faces.png" ] || fail "no screenshot of the synth faces"
    has "synth: player 1 preset ACID 303 \(factory\)$"
    has "synth: player 3 preset PAD \(factory\)$"
    has "synth: player 1 saved preset MY ACID -> .*/synth-presets/MY ACID\.jorvsynth$"
    has "synth geom: strip 1 (row|2x4|block 2x4) face [0-9]+x[0-9]+ pad [24] words [^ ]+ rings 1:"
    has "synth geom: strip 3 "
    has "hook: preset menu second press, list open = (yes|no)$"
    grep -E "${stamp}synth geom: " "$log" | cut -c22- >"$artefacts/synth-geometry.txt"
    preset="$support/synth-presets/MY ACID.jorvsynth"
    [ -f "$preset" ] || fail "no preset file MY ACID.jorvsynth"
    cp "$preset" "$artefacts/"
    [ "$(head -n 1 "$preset")" = "jorv-synth 1" ] || fail "the preset file is not a synth patch"
    grep -qx "name MY ACID" "$preset" || fail "the preset is not named MY ACID"
    [ -f "$support/synth-presets/MY ACID.jorvsynth.tmp" ] && fail "the temporary file was left behind"
    cp "$out/synth.jorv" "$artefacts/" 2>/dev/null
    python3 - "$out/synth.jorv" <<'PY' || fail "the saved project does not hold the synth"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
players = project.get("players", [])
first = players[0] if players else {}
print("player 1 mode:", first.get("playMode"), "notes:", len(first.get("notes", [])))
text = json.dumps(first)
sys.exit(0 if first.get("playMode") == 3 and "ACID 303" in text and first.get("notes") else 1)
PY
    last_is "quit: device closed, shutdown complete"

    # The synth sounds: the project opened again plays and the master is recorded.
    mv "$log" "$artefacts/first-run/diagnostics.log"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --wait-for "bounce: saved synth\.wav$" --screenshot "$artefacts/playing.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/second-run" \
      JORV_OPEN="$out/synth.jorv" JORV_AUTOPLAY=1 JORV_BOUNCE="4:$out/synth.wav" JORV_NO_WELCOME=1 \
      JORV_WINDOW=1280x800 >"$tmp/out2" 2>&1
    status=$?
    cat "$tmp/out2"
    cp "$out/synth.wav" "$artefacts/" 2>/dev/null
    [ $status -eq 0 ] || fail "second run: runner exited $status"
    grep -qx 'exit: 0' "$tmp/out2" || fail "second run: the program did not end with status 0"
    has "project: opened synth\.jorv$"
    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    # A line of notes has rests, so the take is checked here rather than by the bed-tone
    # checker: whole, of the device's format, as long as the log says, and sounding in many
    # tenths of a second.
    python3 - "$out/synth.wav" "$seconds" <<'PY' || fail "the synth is not heard in the master recording"
import os, sys, wave
w = wave.open(sys.argv[1], "rb")
width, channels, rate, count = w.getsampwidth(), w.getnchannels(), w.getframerate(), w.getnframes()
frames = w.readframes(count)
print(f"{channels} channels, {8 * width} bits, {rate} Hz, {count / rate:.2f} s")
whole = os.path.getsize(sys.argv[1]) >= len(frames) + 44 and len(frames) == count * width * channels
if not (whole and channels == 2 and width == 3 and rate == 48000 and abs(count / rate - float(sys.argv[2])) <= 0.011):
    sys.exit(1)
step = width * channels
values = []
for i in range(0, len(frames) - step + 1, step):
    b = frames[i:i + 3]
    v = int.from_bytes(b, "little", signed=True) / 8388608.0
    values.append(v)
block = 4800  # 100 ms
loud = 0
for k in range(0, len(values) - block, block):
    rms = (sum(v * v for v in values[k:k + block]) / block) ** 0.5
    loud += rms > 0.01
print(f"{loud} of {len(values) // block} tenths of a second are louder than -40 dB")
sys.exit(0 if loud >= 10 else 1)
PY
    last_is "quit: device closed, shutdown complete"
    ;;

  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
