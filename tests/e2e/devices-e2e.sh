#!/usr/bin/env bash
# End-to-end proof of the settings window's device pages in the real program: under Xvfb and
# a dummy JACK server (two capture ports), with a private HOME. Each page is opened by
# JORV_SETTINGS and driven by synthesised clicks, wheel steps and keys at the places the
# page's layout puts its controls (measured from the page's top-left corner, below the
# window's 30-px tab bar).
#
#   devices-e2e.sh PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     1. I/O: FOLLOW CLOCK and ECHO NOTES switch the MIDI router (the clock source becomes the
#        MIDI clock), and unticking the second capture channel in the device chooser restarts
#        the audio device.
#     2. AUDIO: four wheel steps on player 1's source choose the pair IN 1+2, which
#        "inputs.json" holds at once; HEAR on player 1 monitors it (screenshot: the
#        MONITORING line), and closing the window mutes it.
#     3. MIDI: with two controllers open (JORV_MIDI_FAKE "Keys", the default, and "Pads"),
#        28 wheel steps on player 3's route link it to Pads on channel 10, which
#        "midi-routing.json" holds at once.
#     4. TIME-STRETCH: with a tone playing on player 1 and the master recorded across the
#        change, WINDOW typed as 1000 gives every player a window of 1024 and the SIGNALSMITH
#        pill is pressed; the recording is a whole take carrying the tone, and the project
#        saved with Ctrl+S holds every player's window, hop and engine.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" wavcheck="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home devices

# Sets PX, PY (the shown page's top-left corner on the screen), PW, PH (its size) and STITLE
# (the settings window's title).
settings_page='settingspage() {
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name "[Ss]ettings\$" 2>/dev/null | head -n 1)
    if [ -n "$win" ] && geometry=$(xdotool getwindowgeometry --shell "$win" 2>/dev/null); then
      eval "$geometry"
      if [ "${WIDTH:-0}" -ge 600 ]; then
        PX=$X PY=$((Y + 30)) PW=$WIDTH PH=$((HEIGHT - 30)) STITLE=$(xdotool getwindowname "$win")
        return 0
      fi
    fi
    sleep 0.2
  done
  echo "no settings window" >&2
  return 1
}
# The row of player ROW (0-23) on the AUDIO and MIDI pages: sets RX (the left end of the
# row), RY (its middle) and K (its width).
playerrow() {
  K=$(( (PW - 32 - 32) / 3 ))
  [ $K -lt 0 ] && K=0
  RX=$((PX + 16 + ($1 / 8) * (K + 16)))
  RY=$((PY + 109 + ($1 % 8) * 30 + 13))
}
wheel() { xdotool mousemove "$1" "$2"; sleep 0.2; for _ in $(seq "$3"); do xdotool click 4; sleep 0.05; done; }
'

run() { # NAME WAIT-FOR DRIVE [VAR=VALUE ...]
  local name="$1" wait="$2" drive="$3"
  shift 3
  "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
    --when-started "$drive_common$settings_page$drive" --wait-for "$wait" \
    --screenshot "$artefacts/$name.png" --close-with "$wmclose" --before-close "($dont_save) &" \
    --artefacts "$artefacts/$name" JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 "$@" >"$tmp/$name.out" 2>&1
  local status=$?
  cat "$tmp/$name.out"
  [ $status -eq 0 ] || fail "$name: runner exited $status"
}

# 1. I/O. The switches sit in the last row of the page's stack: 436 px down (the device
# chooser takes 300 px), FOLLOW CLOCK at 128-246 and ECHO NOTES at 254-354. The chooser's
# "Active input channels" list starts 35% into its width; its second entry is 151 px down.
run io "settings i/o: echo notes on$" '
settingspage || exit 1
sleep 1.5
import -window root "'"$artefacts"'/io-page.png"
xdotool mousemove $((PX + 187)) $((PY + 436)) click 1
waitfor "settings i/o: follow clock on" 100 || exit 1
xdotool mousemove $((PX + 16 + (PW - 32) * 35 / 100 + 16)) $((PY + 26 + 151)) click 1
sleep 2
xdotool mousemove $((PX + 304)) $((PY + 436)) click 1
waitfor "settings i/o: echo notes on$" 100 || exit 1
sleep 0.5
import -window root "'"$artefacts"'/io-changed.png"' JORV_SETTINGS=0
has "settings i/o: follow clock on, clock source 2$"
has "settings i/o: echo notes on$"
[ "$(count "audio: [0-9]+ Hz")" -ge 2 ] || fail "the audio device did not restart after the input channel was unticked"
mv "$log" "$artefacts/io/diagnostics.log"

# 2. AUDIO: player 1's source field and HEAR pill (the first row of bank A).
run audio "settings: window closed, monitoring muted$" '
settingspage || exit 1
sleep 1.5
playerrow 0
wheel $((RX + 28 + (K - 124) / 2)) $RY 4
waitfor "settings audio: player 1 IN 1\+2$" 100 || exit 1
xdotool mousemove $((RX + K - 22)) $RY click 1
waitfor "settings audio: hear player 1 on$" 100 || exit 1
sleep 0.5
import -window root "'"$artefacts"'/audio-monitoring.png"
'"$wmclose"' "$STITLE"
waitfor "settings: window closed, monitoring muted$" 100 || exit 1' JORV_SETTINGS=1
has "settings audio: player 1 IN 1\+2$"
has "settings audio: hear player 1 on$"
has "settings: window closed, monitoring muted$"
cp "$support/inputs.json" "$artefacts/audio/" 2>/dev/null
python3 - "$support/inputs.json" <<'PY' || fail "inputs.json after choosing IN 1+2 for player 1"
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
row = [l for l in m["links"] if l["player"] == 0]
assert row and row[0]["follows"] is False and row[0]["first"] == 0 and row[0]["stereo"] is True, m["links"][:2]
PY
mv "$log" "$artefacts/audio/diagnostics.log"

# 3. MIDI: player 3's route field (the third row of bank A).
run midi "settings midi: player 3 Pads · CH 10$" '
settingspage || exit 1
sleep 1.5
playerrow 2
wheel $((RX + 28 + (K - 46) / 2)) $RY 28
waitfor "settings midi: player 3 Pads · CH 10$" 100 || exit 1
sleep 0.5
import -window root "'"$artefacts"'/midi-routed.png"' JORV_SETTINGS=2 JORV_MIDI_FAKE="Keys,Pads"
has "settings midi: player 3 DEFAULT · OMNI$"
has "settings midi: player 3 Pads · CH 10$"
cp "$support/midi-routing.json" "$artefacts/midi/" 2>/dev/null
python3 - "$support/midi-routing.json" <<'PY' || fail "midi-routing.json after linking player 3 to Pads on channel 10"
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
assert m["defaultDevice"] == "Keys", m
assert [(l["player"], l["device"], l["channel"]) for l in m["links"]] == [(2, "Pads", 10)], m
PY
mv "$log" "$artefacts/midi/diagnostics.log"

# 4. TIME-STRETCH: WINDOW is the first field of the band 142 px down; SIGNALSMITH the pill
# 30 px down. Player 1 plays a 1500 Hz tone while the master is recorded for 6 s across the
# change. The project is untitled, so Ctrl+S asks where to save it; a press on the first strip
# (left of the settings window) gives the main window the keys first.
tone="$home/tone.wav"
saved="$home/stretched.jorv"
mkdir -p "$home/out"
python3 "$here/make-tone.py" "$tone" 4 48000 1500 || fail "could not make the test sound"
run stretch "project: saved stretched\.jorv$" '
settingspage || exit 1
sleep 1.5
xdotool mousemove $((PX + 62)) $((PY + 153)) click 1
sleep 1
xdotool key ctrl+a
xdotool type --delay 30 1000
xdotool key Return
waitfor "time-stretch: window 1024$" 100 || exit 1
xdotool mousemove $((PX + 91)) $((PY + 42)) click 1
waitfor "time-stretch: engine Signalsmith$" 100 || exit 1
sleep 0.5
import -window root "'"$artefacts"'/stretch-page.png"
waitfor "bounce: saved stretch\.wav$" 300 || exit 1
focusmain
xdotool mousemove 300 200 click 1
sleep 0.3
xdotool key ctrl+s
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "^Save project\$" | head -n 1)
[ -n "$dialog" ] || { echo "no save dialog" >&2; exit 1; }
sleep 1
eval $(xdotool getwindowgeometry --shell $dialog)
xdotool mousemove $((X + 309)) $((Y + 437)) click 1
sleep 0.3
xdotool key shift ctrl+a
xdotool type --delay 30 "'"$home"'/stretched"
sleep 0.3
xdotool mousemove $((X + 545)) $((Y + 475)) click 1
waitfor "project: saved stretched\.jorv$" 100 || exit 1' JORV_SETTINGS=5 JORV_LOAD="$tone" JORV_AUTOPLAY=1 \
  JORV_BOUNCE="6:$home/out/stretch.wav"
has "time-stretch: window 1024$"
has "time-stretch: engine Signalsmith$"
has "bounce: saved stretch\.wav$"
cp "$saved" "$home/out/stretch.wav" "$artefacts/stretch/" 2>/dev/null
seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
"$wavcheck" "$home/out/stretch.wav" 2 24 48000 "$seconds" 5 || fail "the master recording across the change"
python3 - "$saved" <<'PY' || fail "the saved project's stretch fields"
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
players = m["players"]
assert players, m
for p in players:
    assert p["sigBlock"] == 1024 and p["sigInterval"] == 1024 and p["engine"] == 0, p
print(len(players), "players saved with window 1024, hop 1024, engine 0")
PY
mv "$log" "$artefacts/stretch/diagnostics.log"
echo "PASS"
