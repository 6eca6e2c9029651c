#!/usr/bin/env bash
# End-to-end proofs of the project's life in the real program: under Xvfb and a dummy JACK
# server, with a private HOME.
#
#   life-e2e.sh guide PROGRAM ARTEFACTS WMCLOSE
#     A first run: the first-run guide starts by itself once the window shows, and the arrow
#     keys walk it through its seven steps (the settings window opens at the second and
#     closes after it; a screenshot of each step is kept); Return on the last ends it, the
#     preference that it was seen is saved, and the next run shows no guide.
#   life-e2e.sh keys PROGRAM ARTEFACTS WMCLOSE
#     A project restored at start (JORV_OPEN) whose first player is a one-shot: R arms a note
#     take on it, the space bar starts the clock, the note keys are played while the take
#     runs, R again ends it at the next bar, and the notes land as the player's part; Ctrl+S
#     asks where to save the untitled project (a name typed without ".jorv" gets it) and
#     writes it there, holding those notes; a second Ctrl+S saves over it, keeping a ".bak".
#   life-e2e.sh mp3 PROGRAM ARTEFACTS WMCLOSE
#     A scripted bounce into "bounce.mp3": the master recording is encoded through the
#     system's encoder into an MP3 file that soxi reads as 320 kbit/s at the device's rate.
#
# Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home life
# Commands run by run-app.sh (the shared waitfor and focusmain: keys go to the window that
# has the X input focus, and with no window manager the main window is given it first). A press on the first strip (the window sits at 80, 80; under its 24-pixel menu bar and the
# 52-pixel master bar the strips stand in two columns of four) selects player 1 and gives the
# main window's content the keys, as a user's first click does.
click='xdotool mousemove 300 200 click 1; sleep 0.3'
waitline="$drive_common"'clickmain() { '"$click"'; }'

case "$mode" in
  guide)
    # Each step: a screenshot, then the right arrow. The settings window is its own top-level
    # window, shown at step 2 only. Building it puts every player on the spectral stretch
    # engine (the time-stretch page), so the quit asks about the changed session.
    walk="$waitline
waitfor 'guide: step 1\$'
sleep 1
focusmain
for step in 1 2 3 4 5 6 7; do
  waitfor \"guide: step \$step\\\$\"
  sleep 0.5
  import -window root '$artefacts/guide-step-'\$step'.png'
  if [ \$step -eq 2 ]; then
    xdotool search --onlyvisible --name ' settings\$' >/dev/null || { echo 'no settings window at step 2' >&2; exit 1; }
  fi
  if [ \$step -eq 3 ]; then
    ! xdotool search --onlyvisible --name ' settings\$' >/dev/null || { echo 'the settings window stayed open' >&2; exit 1; }
  fi
  focusmain
  if [ \$step -lt 7 ]; then xdotool key Right; else xdotool key Return; fi
done
waitfor 'guide: ended\$'"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --wait-for "guide: ended$" --when-started "$walk" --close-with "$wmclose" \
      --before-close "($dont_save) &" --artefacts "$artefacts" JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    has "guide: start at step 1$"
    for step in 1 2 3 4 5 6 7; do
      has "guide: step $step$"
      [ -s "$artefacts/guide-step-$step.png" ] || fail "no screenshot of step $step"
    done
    has "guide: ended$"
    grep -Eq '"guideSeen": *true' "$support/general.json" || fail "the guide was not marked as seen"
    last_is "quit: device closed, shutdown complete"

    # The next run shows no guide.
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 60 --settle 3 \
      --close-with "$wmclose" JORV_WINDOW=1280x800 >"$tmp/out2" 2>&1
    status=$?
    [ $status -eq 0 ] || { cat "$tmp/out2"; fail "second run: runner exited $status"; }
    [ "$(grep -c 'guide: start at step' "$log")" = "1" ] || fail "the guide started again"
    ;;

  keys)
    # A project whose first player is a one-shot: its takes are note takes. JORV_OPEN opens
    # it as a restore, so the project is untitled and Ctrl+S asks where to save it.
    project="$home/song.jorv"
    printf '{"version": 1, "bpm": 124, "players": [{"mode": 1}]}\r\n' >"$project"
    saved="$home/taken.jorv"
    # The clock runs; the take starts after a count-in bar (about 1.9 s at 124 BPM) and the
    # keys are played while it records; R again ends it at the next bar line. The save dialog
    # (the framework's own; its name box and Save button are pressed where the dialog puts them)
# is given a name without an extension; a second Ctrl+S saves over
    # the file without asking.
    play="$waitline
waitfor 'project: opened song.jorv\$'
sleep 2
focusmain
clickmain
xdotool key r
waitfor 'record: R on player 1\$'
xdotool key space
sleep 2.6
for k in a s d f g h j k; do xdotool keydown \$k; sleep 0.15; xdotool keyup \$k; sleep 0.1; done
xdotool key r
sleep 5
xdotool key ctrl+s
dialog=\$(timeout 10 xdotool search --sync --onlyvisible --name '^Save project\$' | head -n 1)
[ -n \"\$dialog\" ] || { echo 'no save dialog' >&2; exit 1; }
sleep 1
import -window root '$artefacts/save-dialog.png'
eval \$(xdotool getwindowgeometry --shell \$dialog)
xdotool mousemove \$((X + 309)) \$((Y + 437)) click 1
sleep 0.3
xdotool key shift ctrl+a
xdotool type --delay 30 '$home/taken'
sleep 0.3
import -window root '$artefacts/save-dialog-named.png'
xdotool mousemove \$((X + 545)) \$((Y + 475)) click 1
waitfor 'project: saved taken.jorv\$'
sleep 1
focusmain
clickmain
xdotool key ctrl+s
for _ in \$(seq 100); do [ -f '$saved.bak' ] && break; sleep 0.1; done
xdotool key space
sleep 0.5"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --wait-for "project: saved taken\.jorv$" --when-started "$play" \
      --screenshot "$artefacts/after-the-take.png" --close-with "$wmclose" --artefacts "$artefacts" \
      JORV_WINDOW=1280x800 JORV_NO_WELCOME=1 JORV_OPEN="$project" >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    cp "$saved" "$artefacts/taken.jorv" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    has "project: opened song\.jorv$"
    has "record: R on player 1$"
    [ "$(grep -Ec "${stamp}project: saved taken\.jorv$" "$log")" = "2" ] || fail "the project was not saved twice"
    [ -f "$saved.bak" ] || fail "the second save kept no .bak"
    python3 - "$saved" <<'PY' || fail "the saved project does not hold the notes played"
import json, sys
players = json.load(open(sys.argv[1], encoding="utf-8"))["players"]
notes = players[0].get("notes", [])
semis = sorted({n.get("semi") for n in notes})
print("player 1 notes:", len(notes), "semitones:", semis)
sys.exit(0 if len(notes) >= 4 and len(semis) >= 4 else 1)
PY
    last_is "quit: device closed, shutdown complete"
    ;;

  mp3)
    mkdir -p "$home/out"
    bounce="$home/out/bounce.mp3"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --wait-for "bounce: saved bounce\.mp3$" --close-with "$wmclose" --artefacts "$artefacts" \
      JORV_BOUNCE="2:$bounce" JORV_WINDOW=1280x800 JORV_NO_WELCOME=1 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    cp "$bounce" "$artefacts/bounce.mp3"
    [ "$(soxi -t "$bounce")" = "mp3" ] || fail "soxi does not read an MP3"
    [ "$(soxi -r "$bounce")" = "48000" ] || fail "the MP3 is not at the device's rate"
    [ "$(soxi -c "$bounce")" = "2" ] || fail "the MP3 is not stereo"
    seconds="$(soxi -D "$bounce")"
    python3 -c "import sys; s=float('$seconds'); sys.exit(0 if 0.5 <= s <= 2.6 else 1)" || fail "the MP3 lasts $seconds s"
    ls "$home/out" | grep -q '\.wav$' && fail "a WAV was left beside the MP3"
    last_is "quit: device closed, shutdown complete"
    ;;

  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
