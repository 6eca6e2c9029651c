#!/usr/bin/env bash
# End-to-end proof of the track face in the real program: under Xvfb and a dummy JACK
# server, with a private HOME.
#
#   trackface-e2e.sh PROGRAM ARTEFACTS WMCLOSE
#     A generated 40-second song at 120 BPM loads on player 1 (JORV_LOAD, JORV_SAMPLE_BPM)
#     and the transport plays (JORV_AUTOPLAY). The strip's gear menu (JORV_GEAR) is answered
#     from the keyboard with its first enabled item, "Play as a track": the song goes to the
#     player's deck and the strip shows its track face, with the deck view, the overview, the
#     cue pads and the deck row. The strip's play pill is pressed twice so the player starts as
#     a deck: two views of the face 1.5 s apart differ (the waveform and the clock move). The
#     log says so, screenshots are kept, and the program ends cleanly.
#
# Screenshots and logs are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home trackface
song="$home/song.wav"
python3 "$here/make-tone.py" "$song" 40 || fail "could not make the test song"

drive="$drive_common"'
# The main window on screen: the origin of its content (X, Y) for the clicks below.
mainwindow || exit 1
# The gear menu opened by JORV_GEAR (a window of its own, named "menu") holds the keyboard:
# its first enabled item is the song switch (the sample is not in the library, so its
# metadata items are greyed out). The framework closes a pop-up menu at once while no window
# of the program has the focus, which can take away the menu the hook opened: then the gear
# button of the strip opens it again.
menu=""
for _ in 1 2 3 4 5; do
  menu=$(timeout 3 xdotool search --sync --onlyvisible --name "^menu\$" 2>/dev/null | head -n 1)
  [ -n "$menu" ] && break
  xdotool mousemove $((X + 589)) $((Y + 94)) click 1
done
[ -n "$menu" ] || { echo "no gear menu" >&2; exit 1; }
# With no window manager the keys go where the X focus is: on the menu.
timeout 5 xdotool windowfocus --sync "$menu" >/dev/null 2>&1
sleep 0.3
xdotool key Down
sleep 0.3
xdotool key Return
waitfor "track face: strip 1 "
# The strip'"'"'s play pill, at the foot of its rail: stopped and started again, the player starts
# as a deck.
xdotool mousemove $((X + 641)) $((Y + 249)) click 1
sleep 0.5
xdotool mousemove $((X + 641)) $((Y + 249)) click 1
sleep 3
import -window root "'"$artefacts"'/track-face-playing.png"
# The face of strip 1 (deck view, overview, pads and deck row) twice, a second and a half
# apart: a deck that plays has moved its waveform and its clock.
import -window root -crop 600x185+$X+$((Y + 90)) "'"$artefacts"'/face-1.png"
sleep 1.5
import -window root -crop 600x185+$X+$((Y + 90)) "'"$artefacts"'/face-2.png"'

"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
  --wait-for "track face: strip 1 " --when-started "$drive" --settle 4 \
  --screenshot "$artefacts/track-face.png" --close-with "$wmclose" \
  --before-close "($dont_save) &" --artefacts "$artefacts" \
  JORV_LOAD="$song" JORV_SAMPLE_BPM=120 JORV_AUTOPLAY=1 JORV_GEAR=0 JORV_NO_WELCOME=1 \
  JORV_WINDOW=1400x900 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
has "tracks: player 1 plays song as a track at 120\.00 BPM$"
has "track face: strip 1 [0-9]+x[0-9]+ shown, deck row shown [0-9]+ wide$"
[ -s "$artefacts/track-face-playing.png" ] || fail "no screenshot of the playing deck"
changed="$(compare -metric AE "$artefacts/face-1.png" "$artefacts/face-2.png" null: 2>&1 | cut -d' ' -f1)"
[ "${changed:-0}" -gt 200 ] 2>/dev/null || fail "the face did not move while the deck played ($changed pixels changed)"
last_is "quit: device closed, shutdown complete"
echo "PASS"
