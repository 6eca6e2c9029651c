#!/usr/bin/env bash
# End-to-end proof of the settings window, driven by synthesised input.
#
#   settings-e2e.sh PROGRAM ARTEFACTS WMCLOSE
#
# Under Xvfb with a dummy JACK server (whose capture ports are the program's device inputs)
# and a private HOME, with the master recorded (JORV_BOUNCE) and a recent-projects list of
# one existing and one deleted project:
#   1. The mixer (Control+M) gets a live-input channel on input 1, fed by a JACK client, and
#      its LIVE pill monitors it: the input is heard in the master.
#   2. Every settings tab opens from the menu bar's Settings menu (a click on the menu, then
#      the arrow keys and Return), in the menu's order; the window logs each tab it is shown
#      on, and a screenshot of each is kept.
#   3. On the GENERAL tab, clicks on TOP ROW SHUT, EDIT ROW OPEN, GRID (the last choice,
#      "1 bar"), APPLY TO ALL 8 NOW, HEAR NOTES OFF and DARK (the program starts light): "general.json" and
#      "display.txt" hold what they name.
#   4. Closing the settings window (as a window manager does) mutes the monitored input.
#   5. The input is monitored again, the settings window reopened on GENERAL, and WATCH IT
#      AGAIN hides it: that way out mutes the input too. Once the take holds four seconds
#      more (the guide it starts left with Escape), the master bar's REC button ends it
#      (JORV_BOUNCE's long length is only a bound):
#      the recording's end is the silence after the mute however long the clicks took.
# Checked: the log (every tab shown, each control, both mutes), the files, and the master
# recording (the input heard while monitored, silence at its end). Screenshots, logs and
# files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home settings
# The JACK client that feeds the input is ours to stop, whatever happens.
trap 'kill "$(cat "$tmp/home/tone.pid" 2>/dev/null)" 2>/dev/null; rm -rf "$tmp"' EXIT

mkdir -p "$home/projects" "$home/out"
printf '{}' >"$home/projects/Kept Song.jorv"
printf '%s\r\n%s' "$home/projects/Kept Song.jorv" "$home/projects/Deleted Song.jorv" >"$support/recent-projects.txt"
out="$home/out/settings.wav"

# The main window sits at 80,80 (1280x800) under a 24-pixel menu bar whose "Settings" title
# is at about 140,90. With no player loaded the mixer's "+" column is its first column
# (x 80-100 under the 52-pixel master bar and the 18-pixel header); the channel it adds takes
# that place, 176 pixels wide, with its LIVE pill at x 224, y 218. The settings tabs in the
# Settings menu, after "Settings...":
labels="GENERAL AI SAMPLES I/O AUDIO MIDI MAPPING TIME-STRETCH PROJECTS RENDER ABOUT"
script="$drive_common"'
settingswindow() {
  for _ in $(seq 50); do
    win=$(xdotool search --onlyvisible --name " settings\$" 2>/dev/null | head -n 1)
    if [ -n "$win" ] && geometry=$(xdotool getwindowgeometry --shell "$win" 2>/dev/null); then
      eval "$geometry"
      PX=$X PY=$((Y + 30))
      [ "${WIDTH:-0}" -ge 700 ] && return 0
    fi
    sleep 0.2
  done
  echo "no settings window" >&2
  return 1
}
# Opens the Settings menu and picks its item N (0 is "Settings...").
menuitem() {
  focusmain
  xdotool mousemove 140 90 click 1
  sleep 0.8
  for _ in $(seq $(( $1 + 1 ))); do xdotool key Down; sleep 0.05; done
  xdotool key Return
}
shown() { [ "$(grep -Ec -- "settings: window shown on tab $1\$" "$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log")" -ge "$2" ]; }
waitshown() { for _ in $(seq 100); do shown "$1" "$2" && return 0; sleep 0.1; done; echo "tab $1 not shown" >&2; return 1; }
click() { xdotool mousemove $((PX + $1)) $((PY + $2)) click 1; sleep 0.6; }
sleep 2
focusmain
xdotool mousemove 300 200 click 1; sleep 0.3
xdotool key ctrl+m
waitfor "mixer: open" || exit 1
sleep 1.5
xdotool mousemove 100 189 click 1
waitfor "mixer: \+ added EXTRA 1 on IN 1" || exit 1
jack_simple_client >/dev/null 2>&1 &
echo $! >"$JORV_E2E_HOME/tone.pid"
for _ in $(seq 100); do jack_lsp | grep -qx "jack_simple_client:output1" && break; sleep 0.1; done
jack_connect jack_simple_client:output1 "Jorv Studio:in_1"
sleep 1
xdotool mousemove 224 218 click 1
sleep 2
i=1
for label in '"$labels"'; do
  menuitem $i
  waitshown "$label" 1 || exit 1
  settingswindow || exit 1
  sleep 0.8
  import -window root "'"$artefacts"'/tab-$(echo "$label" | tr "/" "-").png"
  i=$((i + 1))
done
menuitem 1
waitshown GENERAL 2 || exit 1
settingswindow || exit 1
sleep 0.5
click 219 312
waitfor "settings: top row shut$" 50 || exit 1
click 123 354
waitfor "settings: edit row open$" 50 || exit 1
click 123 388
sleep 0.5
xdotool key Up Return
waitfor "settings: grid 1 bar$" 50 || exit 1
click 171 422
waitfor "settings: start rows put on the 8 strips$" 50 || exit 1
click 219 500
waitfor "settings: hear notes off$" 50 || exit 1
click 71 184
waitfor "settings: look dark$" 50 || exit 1
sleep 0.5
import -window root "'"$artefacts"'/general-changed.png"
'"$wmclose"' --id "$(xdotool search --onlyvisible --name " settings\$" | head -n 1)"
waitfor "settings: window closed, monitoring muted$" 50 || exit 1
sleep 3
focusmain
xdotool mousemove 224 218 click 1
sleep 3
menuitem 1
waitshown GENERAL 3 || exit 1
settingswindow || exit 1
sleep 0.5
click 91 100
for _ in $(seq 50); do [ "$(grep -c "settings: window closed, monitoring muted" "$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log")" -ge 2 ] && break; sleep 0.1; done
# WATCH IT AGAIN starts the guide, whose card takes the window'"'"'s clicks: Escape leaves it.
waitfor "guide: step 1\$" 100 || exit 1
for _ in $(seq 8); do
  grep -q "guide: ended" "$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log" && break
  focusmain
  xdotool key Escape
  for _ in $(seq 20); do grep -q "guide: ended" "$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log" && break; sleep 0.1; done
done
waitfor "guide: ended\$" 10 || exit 1
endtake 4 || exit 1
echo "settings: proof done" >>"$JORV_E2E_HOME/proof.log"'

"$here/run-app.sh" --program "$program" --home "$home" --timeout 240 \
  --wait-for "bounce: saved settings\.wav$" --screenshot "$artefacts/after.png" \
  --when-started "($script) >\"\$JORV_E2E_HOME/script.log\" 2>&1 &" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
  JORV_BOUNCE="200:$out" JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
cp "$home/script.log" "$artefacts/" 2>/dev/null
{ [ $status -eq 0 ] && grep -qx 'exit: 0' "$tmp/out"; } || fail "the run ended with status $status, or the program did not end cleanly"
[ -f "$home/proof.log" ] || fail "the scripted clicks did not finish (see script.log)"

# Every tab was shown, in the menu's order.
shown_order="$(grep -Eo 'settings: window shown on tab [A-Z/-]+' "$log" | head -n 11 | awk '{print $NF}' | tr '\n' ' ')"
[ "$shown_order" = "$labels " ] || fail "tabs shown: '$shown_order'"
for label in $labels; do
  [ -s "$artefacts/tab-$(echo "$label" | tr "/" "-").png" ] || fail "no screenshot of $label"
done
has "settings: top row shut$"
has "settings: edit row open$"
has "settings: grid 1 bar$"
has "settings: start rows put on the 8 strips$"
has "settings: hear notes off$"
has "settings: look dark$"
[ "$(count "settings: window closed, monitoring muted$")" -ge 2 ] || fail "the input was not muted by both ways out"
take_seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
awk -v s="${take_seconds:-999}" 'BEGIN { exit !(s < 190) }' || fail "REC did not end the take (${take_seconds:-no} s)"

# The files: the preferences and the look.
cp "$support/general.json" "$support/display.txt" "$out" "$artefacts/" 2>/dev/null
python3 - "$support/general.json" <<'PY' || fail "general.json does not hold the page's choices"
import json, sys
prefs = json.load(open(sys.argv[1], encoding="utf-8"))
print("general.json:", prefs)
ok = prefs.get("topRowClosed") is True and prefs.get("editRowOpen") is True
ok = ok and prefs.get("gridIndex") == 5 and prefs.get("hearNotesOnGrid") is False
sys.exit(0 if ok else 1)
PY
[ "$(tr -d "\r\n " <"$support/display.txt")" = "DARK" ] || fail "display.txt does not say DARK"

# The master recording: the monitored input is heard, and the end (after WATCH IT AGAIN)
# is silent.
python3 - "$out" <<'PY' || fail "the recording does not follow the monitoring"
import math, struct, sys, wave
w = wave.open(sys.argv[1])
rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
frames = w.readframes(w.getnframes())
n = len(frames) // (width * channels)
def level(start, end):
    total, count = 0.0, 0
    for i in range(int(start * rate), min(int(end * rate), n), 7):
        off = i * width * channels
        b = frames[off:off + 3]
        v = int.from_bytes(b, "little", signed=True) / 8388608.0
        total += v * v
        count += 1
    return math.sqrt(total / max(count, 1))
seconds = n / rate
windows = [(t, level(t, t + 1.0)) for t in range(0, int(seconds) - 1)]
loudest = max(l for _, l in windows)
tail = level(seconds - 3.0, seconds)
print("recording %.1f s, loudest second %.4f, last 3 s %.5f" % (seconds, loudest, tail))
sys.exit(0 if loudest > 0.01 and tail < loudest / 100 else 1)
PY
echo "PASS: settings window"
