#!/usr/bin/env bash
# End-to-end proof of the settings window's mapping tab in the real program: under Xvfb and a
# dummy JACK server, with a private HOME.
#
#   mapping-e2e.sh page PROGRAM ARTEFACTS WMCLOSE
#     1. An unreadable "midi-map.json" is kept aside as "midi-map.json.unreadable" (same
#        bytes) and logged at start-up; the mapping tab opens (JORV_SETTINGS=3) with nothing
#        mapped, and a click on JUMP saves a new map with jump takeover, the kept copy intact.
#     2. A map with two bindings (master volume on CC 7, the scenes' hold on note 36): the tab
#        lists both in the order the targets were registered (the master volume first, the scenes'
#        hold after it), scrolled to its end (JORV_SETTINGS_SCROLL=1); a click on the second row
#        and on UNMAP removes the hold's binding from the file; a click on the last pad
#        chip arms a learn of it (screenshot: the chip says MOVE IT), and closing the settings
#        window disarms that learn.
#
#   mapping-e2e.sh learn PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     MIDI learn of player 1's volume fader, with a 1500 Hz tone playing on player 1 and the
#     master recorded (JORV_LOAD, JORV_AUTOPLAY, JORV_BOUNCE). Map mode comes on and a click
#     on strip 1's VOL fader arms it (JORV_MAP_CLICK); controller messages are played into the
#     MIDI router's input (JORV_MAP_MIDI): CC 7 teaches the binding (and moves nothing), then
#     CC 7 at 127 and later at 32 move the fader. Checked: the log (learn, learned, where the
#     fader ended), "midi-map.json" holding the one binding, the recording's level rising from
#     the player's volume 0.85 to 1.5 and then falling to a quarter of that; screenshots of
#     the overlay armed and mapped. A real click on empty space and Escape then leave map mode
#     (the overlay keeps the keyboard).
#     After a restart the map is read back: a sweep of CC 7 picks the fader up (pickup) and
#     takes it to full, the recording follows, and the file is left as it was.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4" wavcheck="${5:-}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home mapping
map="$support/midi-map.json"

# Sets SX, SY (the settings window's content origin), SW and SH.
settings_window='settingswindow() {
  for _ in $(seq 50); do
    win=$(xdotool search --onlyvisible --name " settings\$" 2>/dev/null | head -n 1)
    if [ -n "$win" ] && geometry=$(xdotool getwindowgeometry --shell "$win" 2>/dev/null); then
      eval "$geometry"
      SX=$X SY=$Y SW=$WIDTH SH=$HEIGHT
      [ "${SW:-0}" -ge 600 ] && return 0
    fi
    sleep 0.2
  done
  echo "no settings window" >&2
  return 1
}
'

case "$mode" in
  page)
    # 1. An unreadable map is kept aside; JUMP writes a new one.
    printf '{"bindings": [' >"$map"
    drive="$drive_common$settings_window"'
waitfor "mapping page: shown, nothing mapped yet" 300 || exit 1
settingswindow || exit 1
sleep 0.5
# The header row: JUMP is the 64-px slot at x 330 of the page, the row 26 high from y 26; the
# tab bar takes the top 30 px of the window.
xdotool mousemove $((SX + 362)) $((SY + 30 + 39)) click 1'
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --when-started "$drive" --wait-for "mapping page: takeover jump$" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/unreadable" \
      JORV_SETTINGS=3 JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out1" 2>&1
    status=$?
    cat "$tmp/out1"
    [ $status -eq 0 ] || fail "first run: runner exited $status"
    has "midi map: could not read .*midi-map\.json, using no bindings, kept as midi-map\.json\.unreadable$"
    has "mapping page: shown, nothing mapped yet  ·  no controller open$"
    has "mapping page: takeover jump$"
    [ "$(cat "$map.unreadable")" = '{"bindings": [' ] || fail "the unreadable map was not kept as it was"
    python3 - "$map" <<'PY' || fail "the map written after JUMP"
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
assert m["takeover"] == "jump", m
assert m["bindings"] == [], m
assert (m["padRows"], m["padCols"]) == (4, 4), m
PY
    cp "$map" "$map.unreadable" "$artefacts/unreadable/" 2>/dev/null
    mv "$log" "$artefacts/unreadable/diagnostics.log"
    rm -f "$map" "$map.unreadable"

    # 2. Two bindings listed; the first unmapped; a pad learn armed, then ended by closing.
    cat >"$map" <<'JSON'
{
  "takeover": "pickup", "padRows": 4, "padCols": 4,
  "bindings": [
    {"target": "m.volume", "device": "", "channel": 1, "type": "cc", "number": 7, "min": 0.0, "max": 1.0,
     "invert": false, "encoding": "absolute", "press": "toggle", "step": 0.0078125},
    {"target": "t.hold", "device": "", "channel": 0, "type": "note", "number": 36, "min": 0.0, "max": 1.0,
     "invert": false, "encoding": "absolute", "press": "momentary", "step": 0.0078125}
  ]
}
JSON
    # Scrolled to its end, the page's bottom is the view's: the editor row ends 12 px above
    # it, the two-row list (44 px) starts 106 px above it and the last pad line ends 142 px
    # above it. The view ends at the window's bottom less the tab frame's 1-px outline.
    drive="$drive_common$settings_window"'
waitfor "mapping page: shown, 2 mappings  ·  no controller open" 300 || exit 1
settingswindow || exit 1
sleep 2.5
bottom=$((SY + SH - 1))
xdotool mousemove $((SX + 200)) $((bottom - 106 + 33)) click 1
sleep 0.5
xdotool mousemove $((SX + 531)) $((bottom - 25)) click 1
waitfor "mapping page: unmap t\.hold from C1$" 100 || exit 1
xdotool mousemove $((SX + 46)) $((bottom - 157)) click 1
waitfor "mapping page: learn g\.pad\.3\.0$" 100 || exit 1
sleep 0.5
import -window root "'"$artefacts"'/mapping-learn.png"
'"$wmclose"' --id "$(xdotool search --onlyvisible --name " settings\$" | head -n 1)"
waitfor "mapping page: learn of g\.pad\.3\.0 disarmed$" 100 || exit 1'
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --when-started "$drive" --wait-for "mapping page: learn of g\.pad\.3\.0 disarmed$" \
      --screenshot "$artefacts/mapping.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_SETTINGS=3 JORV_SETTINGS_SCROLL=1 JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out2" 2>&1
    status=$?
    cat "$tmp/out2"
    cp "$map" "$artefacts/run/" 2>/dev/null
    [ $status -eq 0 ] || fail "second run: runner exited $status"
    [ -s "$artefacts/mapping-learn.png" ] || fail "no screenshot of the armed chip"
    has "mapping page: shown, 2 mappings  ·  no controller open$"
    has "mapping page: unmap t\.hold from C1$"
    has "mapping page: learn g\.pad\.3\.0$"
    has "mapping page: learn of g\.pad\.3\.0 disarmed$"
    [ ! -e "$map.unreadable" ] || fail "a readable map was kept aside"
    python3 - "$map" <<'PY' || fail "the map after UNMAP"
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
assert m["takeover"] == "pickup", m
assert [(b["target"], b["type"], b["number"], b["channel"]) for b in m["bindings"]] == [("m.volume", "cc", 7, 1)], m
PY
    echo "PASS"
    ;;
  learn)
    tone="$home/tone.wav"
    mkdir -p "$home/out"
    python3 "$here/make-tone.py" "$tone" 4 48000 1500 || fail "could not make the test sound"
    # Strip 1's VOL fader lies at 686,52 (25 x 186) of the 1420 x 876 content. The fader
    # takes the player's volume 0-1.5 over its travel.
    drive="$drive_common"'
waitfor "midi map: learn s0\.vol$" 300 || exit 1
sleep 0.5
import -window root "'"$artefacts"'/overlay-armed.png"
waitfor "midi map: learned s0\.vol from" 300 || exit 1
sleep 0.5
import -window root "'"$artefacts"'/overlay-mapped.png"
# A real click on empty space (the empty body of strip 2, nothing mappable), then Escape
# with nothing armed leaves map mode: the overlay kept the keyboard.
mainwindow || exit 1
focusmain
xdotool mousemove $((X + 1070)) $((Y + 165)) click 1
sleep 0.5
xdotool key Escape
waitfor "midi map: map mode off$" 100 || exit 1'
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --when-started "($drive) >\"\$JORV_E2E_HOME/drive.log\" 2>&1 &" \
      --wait-for "bounce: saved learn\.wav$" --screenshot "$artefacts/learn-end.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/learn" \
      JORV_LOAD="$tone" JORV_AUTOPLAY=1 JORV_BOUNCE="14:$home/out/learn.wav" \
      JORV_MAP_CLICK="0.4915,0.185" JORV_MAP_MIDI="wait=6000,cc7=64,cc7=127,wait=4000,cc7=32" \
      JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out1" 2>&1
    status=$?
    cat "$tmp/out1"
    cp "$map" "$home/out/learn.wav" "$artefacts/learn/" 2>/dev/null
    [ $status -eq 0 ] || fail "learn run: runner exited $status"
    [ -s "$artefacts/overlay-armed.png" ] || fail "no screenshot of the armed overlay"
    [ -s "$artefacts/overlay-mapped.png" ] || fail "no screenshot of the mapped overlay"
    cp "$home/drive.log" "$artefacts/learn/" 2>/dev/null
    has "midi map: map mode off$"
    [ "$(count "midi map: learn ")" -eq 1 ] || fail "the click on empty space armed a control"
    has "midi map: map mode on$"
    has "midi map: learn s0\.vol$"
    has "midi map: learned s0\.vol from CC 7 ch1$"
    has "midi map: hook played, s0\.vol 0\.252$"
    python3 - "$map" <<'PY' || fail "the map after the learn"
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
got = [(b["target"], b["type"], b["number"]) for b in m["bindings"]]
print("bindings:", got)
assert got == [("s0.vol", "cc", 7)], m
PY
    cp "$map" "$tmp/map-after-learn.json"
    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    "$wavcheck" "$home/out/learn.wav" 2 24 48000 "$seconds" 5 || fail "the first master recording"
    levels='
import sys, wave, array, statistics
def seconds(path):
    w = wave.open(path)
    rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
    raw = w.readframes(w.getnframes())
    step = width * channels
    left = [int.from_bytes(raw[i:i + width], "little", signed=True) / float(1 << (8 * width - 1))
            for i in range(0, len(raw) - step + 1, step)]
    out = []
    for start in range(0, len(left) - rate + 1, rate // 2):
        block = left[start:start + rate]
        out.append((sum(x * x for x in block) / len(block)) ** 0.5)
    return out
'
    python3 - "$home/out/learn.wav" <<PY || fail "the recording does not follow the learned fader"
$levels
v = seconds(sys.argv[1])
print(" ".join(f"{x:.3f}" for x in v))
first, top, last = v[0], max(v), statistics.median(v[-4:])
print(f"before {first:.4f}  full {top:.4f}  after {last:.4f}")
ok = 1.6 < top / first < 1.95 and 0.2 < last / top < 0.31
sys.exit(0 if ok else 1)
PY
    mv "$log" "$artefacts/learn/diagnostics.log"

    # The restart: the map is read back and drives the fader after picking it up.
    sweep="wait=5000$(for v in $(seq 60 127); do printf ',cc7=%d' "$v"; done)"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --wait-for "bounce: saved again\.wav$" --screenshot "$artefacts/after-restart.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/restart" \
      JORV_LOAD="$tone" JORV_AUTOPLAY=1 JORV_BOUNCE="9:$home/out/again.wav" JORV_MAP_MIDI="$sweep" \
      JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out2" 2>&1
    status=$?
    cat "$tmp/out2"
    cp "$home/out/again.wav" "$artefacts/restart/" 2>/dev/null
    [ $status -eq 0 ] || fail "restart run: runner exited $status"
    has "midi map: hook played, s0\.vol 1\.000$"
    [ "$(count "midi map: learn")" -eq 0 ] || fail "a learn after the restart"
    cmp -s "$map" "$tmp/map-after-learn.json" || fail "the map changed across the restart"
    python3 - "$home/out/again.wav" <<PY || fail "the recording does not follow the fader after the restart"
$levels
v = seconds(sys.argv[1])
print(" ".join(f"{x:.3f}" for x in v))
first, last = v[0], statistics.median(v[-4:])
print(f"before {first:.4f}  after {last:.4f}")
sys.exit(0 if 1.6 < last / first < 1.95 else 1)
PY
    echo "PASS"
    ;;
  *) fail "unknown mode $mode" ;;
esac
