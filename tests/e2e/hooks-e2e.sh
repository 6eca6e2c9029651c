#!/usr/bin/env bash
# End-to-end proofs of the main window driven by its start-up hooks.
#
#   hooks-e2e.sh session  PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     Under Xvfb with a dummy JACK server and a private HOME: the hooks load a generated WAV
#     into player 1 (JORV_LOAD), start the players (JORV_AUTOPLAY), run the scene-grid demo
#     (JORV_SCENES), record the master for two seconds into a file (JORV_BOUNCE) and save the
#     project (JORV_SAVE_TO); the window is closed and the quit question answered "Don't
#     save". The master WAV is whole and not silent, the project names the sample. A second
#     run opens the project (JORV_OPEN) and saves it again at once: the text written right
#     after the open is the project's own, so the session came back as it was saved.
#     JORV_SCENES's demonstration saves the moment into the first two cells of the first row
#     and fires the second: it lands on a bar while the players play.
#   hooks-e2e.sh scenes PROGRAM ARTEFACTS WMCLOSE WAVCHECK ONSETS
#     Four generated tones of their own pitch load into players 1 to 4 (JORV_LOAD); sixteen
#     player drops fill a 4 x 4 scene grid, player N into column N of every row
#     (JORV_DRAG_PLAYER); row 1 plays as a song (JORV_SONG_PLAY) while the master is
#     recorded (JORV_BOUNCE). Each step of the song lands 8 bars after the one before, and in
#     the recording each step's tone starts on its bar line, within one audio block.
#   hooks-e2e.sh strips PROGRAM ARTEFACTS WMCLOSE WAVCHECK ONSETS
#     The eight strips with a loaded sample, a synth and a kit: short tones of 1000 Hz and
#     4000 Hz load into players 1 and 2 as one-shots and a low bed into player 5 as a loop
#     (JORV_LOAD, JORV_MODE); strips 1 and 2 show their note editors (JORV_CARD_VIEW); a tap
#     writes a note into strip 1's editor (JORV_CARD_TAP) and a synthesised drag writes one
#     into strip 2's (JORV_CARD_DRAG), each logged with its beat; strips 3 and 4 become a
#     synth and a kit through their mode pills (JORV_PRESS_MODE), and the key script closes
#     the edit window those presses opened (JORV_SHORTCUT). The players play (JORV_AUTOPLAY)
#     while the master is recorded (JORV_BOUNCE); the screenshot shows the eight strips. In
#     the recording both notes sound once a bar, and the dragged note starts on its beat:
#     the logged distance between the two notes, within one audio block, after every
#     sounding of the first.
#   hooks-e2e.sh master PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     A chord loop named in D major loads into player 5 and a bass one-shot named in C minor
#     into player 6, whose roll gets a line (JORV_LOAD, JORV_CARD_NOTES); fake chord tracks
#     stand for the master's hearing (JORV_MASTER_HEARING) and player 5 is made the master
#     after start-up with a POLY voicing and the chord screen's queued word (JORV_MASTER). The
#     players play and the master is recorded (JORV_AUTOPLAY, JORV_BOUNCE), the session is
#     autosaved every second (JORV_AUTOSAVE_SECS). The master takes its key, D major: the band
#     moves +2 semitones and the retune lands; the fake ears lock the progression to the loop
#     and the bass is rendered over it. The recording is whole and not silent; the last autosave holds the master, the
#     locked progression, the project key and the bass's new pitch.
#   hooks-e2e.sh bar PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     A generated 220 Hz tone plays on player 6 (JORV_LOAD, JORV_AUTOPLAY) while the master
#     is recorded (JORV_BOUNCE) and the session autosaved every second (JORV_AUTOSAVE_SECS).
#     Once the recording runs, synthesised input drives the master bar: the mouse drags the
#     master tempo field 100 pixels to the right (124 to 154 BPM) and turns the wheel twice
#     over the KEY field (C to D). The screenshot shows the bar; the log has the band's retune
#     for both key steps; the last autosave holds the new tempo and key; in the master
#     recording the loop's beats come closer with the tempo (it is stretched to the project
#     tempo) and its tone rises two semitones with the key.
#   hooks-e2e.sh recovery PROGRAM ARTEFACTS WMCLOSE
#     A run with unsaved work autosaves every second (JORV_AUTOSAVE_SECS) and is killed with
#     SIGKILL after its first autosave. The next start offers the crashed run's backup in
#     the recovery bar (kept as a screenshot); RESTORE brings it back: the backup is no
#     longer on offer, the program's next autosave of the restored session has the backup's
#     bytes, and the quit question follows.
#   hooks-e2e.sh recovery-again PROGRAM ARTEFACTS WMCLOSE
#     As "recovery", with a run between: offered the backup, it autosaves work of its own
#     with the offer still open and is killed too. The start after it offers the first run's
#     backup again, unchanged, and keeps the second run's autosave as "autosave-kept.jorv";
#     RESTORE brings back the first run's session, byte for byte.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="${4:-}" wavcheck="${5:-}" onsets="${6:-}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home hooks

all_gone() {
  local pid
  for pid in $(grep -m1 '^pids:' "$1" | cut -d' ' -f2-); do
    kill -0 "$pid" 2>/dev/null && fail "process $pid still running after the runner ended"
  done
  return 0
}

mkdir -p "$home/out"
tone="$home/tone.wav"
python3 "$here/make-tone.py" "$tone" 4 || fail "could not make the test sound"

case "$mode" in
  session)
    out="$home/out"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --wait-for "bounce: saved master\.wav$" --screenshot "$artefacts/hooks-session.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/first-run" \
      JORV_LOAD=",$tone" JORV_AUTOPLAY=1 JORV_SCENES=demo JORV_BOUNCE="2:$out/master.wav" \
      JORV_SAVE_TO="$out/song.jorv" JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out1" 2>&1
    status=$?
    cat "$tmp/out1"
    [ $status -eq 0 ] || fail "first run: runner exited $status"
    grep -qx 'exit: 0' "$tmp/out1" || fail "first run: the program did not end with status 0"
    all_gone "$tmp/out1"
    has "load strip 2: tone\.wav "
    has "scenes: 1:2 landed on bar [0-9]+$"
    has "bounce: recording$"
    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    has "project: quit -- unsaved work, asking$"
    has "project: answered don't save$"
    last_is "quit: device closed, shutdown complete"
    cp "$out/master.wav" "$out/song.jorv" "$out/song.jorv.bak" "$artefacts/" 2>/dev/null
    "$wavcheck" "$out/master.wav" 2 24 48000 "$seconds" 5 || fail "the master recording"
    [ -f "$out/song.jorv.bak" ] || fail "JORV_SAVE_TO kept no .bak"
    python3 - "$out/song.jorv" "$tone" <<'PY' || fail "the saved project does not hold the loaded sample"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
paths = [p.get("samplePath", "") for p in project.get("players", [])]
print("player sample paths:", paths[:3])
sys.exit(0 if len(paths) > 1 and paths[1] == sys.argv[2] and paths[0] == "" else 1)
PY
    cmp -s "$out/song.jorv" "$out/song.jorv.bak" && fail "the two saves of JORV_SAVE_TO are the same"

    # The project reopens to the same session: saved again at once, it is the same text.
    mv "$log" "$artefacts/first-run/diagnostics.log"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --wait-for "project: opened song\.jorv$" --screenshot "$artefacts/reopened.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/second-run" \
      JORV_OPEN="$out/song.jorv" JORV_SAVE_TO="$out/again.jorv" JORV_NO_WELCOME=1 \
      JORV_WINDOW=1280x800 >"$tmp/out2" 2>&1
    status=$?
    cat "$tmp/out2"
    [ $status -eq 0 ] || fail "second run: runner exited $status"
    grep -qx 'exit: 0' "$tmp/out2" || fail "second run: the program did not end with status 0"
    all_gone "$tmp/out2"
    cp "$out/again.jorv.bak" "$artefacts/reopened-and-saved.jorv" 2>/dev/null
    if ! cmp -s "$out/song.jorv" "$out/again.jorv.bak"; then
      diff <(tr -d '\r' <"$out/song.jorv") <(tr -d '\r' <"$out/again.jorv.bak") | head -n 40
      fail "the reopened project is not the session that was saved"
    fi
    last_is "quit: device closed, shutdown complete"
    ;;

  scenes)
    out="$home/out"
    hz=(250 1000 2000 4000)
    letter=(a b c d)
    load="" drags=""
    for i in 0 1 2 3; do
      python3 "$here/make-tone.py" "$home/tone-${letter[$i]}.wav" 4 48000 "${hz[$i]}" || fail "could not make tone ${letter[$i]}"
      load="$load${load:+,}$home/tone-${letter[$i]}.wav"
    done
    for r in 0 1 2 3; do
      for c in 0 1 2 3; do drags="$drags${drags:+,}$c:$r:$c:full:drop"; done
    done
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 150 \
      --wait-for "bounce: saved scenes\.wav$" --screenshot "$artefacts/scene-grid.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_LOAD="$load" JORV_DRAG_PLAYER="$drags" JORV_SONG_PLAY="0@9000" JORV_BOUNCE="44:$out/scenes.wav" \
      JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out1" 2>&1
    status=$?
    cat "$tmp/out1"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out1" || fail "the program did not end with status 0"
    all_gone "$tmp/out1"
    cp "$out/scenes.wav" "$artefacts/" 2>/dev/null

    # The grid after the last drop: sixteen saved cells, player N in column N.
    lines="$(grep -E "$stamp"'drag: cell ' "$log" | tail -n 16 | cut -c22-)"
    for r in 1 2 3 4; do
      for c in 1 2 3 4; do
        [ "$c" -eq 4 ] && word=in || word=out
        grep -qx "drag: cell $r:$c \"\" bpm 124.0 p4 $word tone-d.wav" <<<"$lines" \
          || fail "cell $r:$c is not in the grid as dropped"
      done
    done

    # The song: its steps land 8 bars apart.
    bar_of() { grep -Eo "scenes: 1:$1 landed on bar [0-9]+$" "$log" | head -n1 | grep -Eo '[0-9]+$'; }
    b1="$(bar_of 1)" b2="$(bar_of 2)" b3="$(bar_of 3)"
    [ -n "$b1" ] && [ -n "$b2" ] && [ -n "$b3" ] || fail "the song's first three steps did not land"
    [ $((b2 - b1)) -eq 8 ] && [ $((b3 - b1)) -eq 16 ] || fail "steps landed on bars $b1, $b2, $b3"

    # The recording: each step's tone starts on its bar line (124 BPM: 92903.2 frames a bar).
    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    # Silent until the song starts: the take's own fades are not looked at.
    "$wavcheck" "$out/scenes.wav" 2 24 48000 "$seconds" 0 || fail "the master recording"
    "$onsets" "$out/scenes.wav" 250 1000 2000 >"$tmp/onsets" || { cat "$tmp/onsets"; fail "a step's tone is missing"; }
    cat "$tmp/onsets"
    python3 - "$tmp/onsets" <<'PY' || fail "a step's tone does not start on its bar line"
import sys
onsets = [int(line.split()[1]) for line in open(sys.argv[1])]
bar = 48000 * 60 * 4 / 124
ok = True
for k, onset in enumerate(onsets[1:], start=1):
    expected = onsets[0] + 8 * k * bar
    print(f"step {k + 1}: tone at frame {onset}, bar line at {expected:.1f}, off by {onset - expected:.1f}")
    ok = ok and abs(onset - expected) <= 256
sys.exit(0 if ok else 1)
PY
    last_is "quit: device closed, shutdown complete"
    ;;

  strips)
    out="$home/out"
    python3 "$here/make-tone.py" "$home/low.wav" 0.12 48000 1000 || fail "could not make the first tone"
    python3 "$here/make-tone.py" "$home/high.wav" 0.12 48000 4000 || fail "could not make the second tone"
    python3 "$here/make-tone.py" "$home/bed.wav" 4 48000 150 || fail "could not make the bed"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --wait-for "bounce: saved strips\.wav$" --screenshot "$artefacts/strips.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_LOAD="$home/low.wav,$home/high.wav,,,$home/bed.wav" JORV_MODE="s,s" JORV_CARD_VIEW="0,1" \
      JORV_CARD_TAP="0:0.1:0.5" JORV_CARD_DRAG="1:0.6:0.5:0.603:0.5" JORV_PRESS_MODE="2:sy,3:ki" \
      JORV_SHORTCUT_DELAY=4500 "JORV_SHORTCUT=ctrl+tab,wait=400,ctrl+tab" JORV_AUTOPLAY=1 \
      JORV_BOUNCE="8:$out/strips.wav" JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out1" 2>&1
    status=$?
    cat "$tmp/out1"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out1" || fail "the program did not end with status 0"
    all_gone "$tmp/out1"
    cp "$out/strips.wav" "$artefacts/" 2>/dev/null
    [ -s "$artefacts/strips.png" ] || fail "no screenshot of the strips"

    has "load strip 1: low\.wav "
    has "load strip 2: high\.wav "
    has "load strip 5: bed\.wav "
    has "mode hook: strip 3 pressed SYNTH, player 3 plays SYNTH$"
    has "mode hook: strip 4 pressed KIT, player 4 plays KIT$"
    has "roll hook: strip 1 tapped, 1 notes, newest at beat [0-9.]+ row 0$"
    # The drag wrote the only note of strip 2's editor.
    has "roll hook: strip 2 dragged, 1 notes, newest at beat [0-9.]+ row 0$"
    beat_of() { grep -Eo "roll hook: strip $1 [a-z]+, 1 notes, newest at beat [0-9.]+" "$log" | head -n1 | grep -Eo '[0-9.]+$'; }
    b1="$(beat_of 1)" b2="$(beat_of 2)"

    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    "$wavcheck" "$out/strips.wav" 2 24 48000 "$seconds" 0 || fail "the master recording"
    "$onsets" --every "$out/strips.wav" 1000 4000 >"$tmp/onsets" || { cat "$tmp/onsets"; fail "a note is never heard"; }
    cat "$tmp/onsets"
    python3 - "$tmp/onsets" "$b1" "$b2" <<'PY' || fail "the dragged note does not sound on its beat"
import sys
rows = {line.split()[0]: [int(v) for v in line.split()[1:]] for line in open(sys.argv[1])}
first, second = rows["1000"], rows["4000"]
beat = 48000 * 60 / 124
bar = 4 * beat
offset = (float(sys.argv[3]) - float(sys.argv[2])) * beat
ok = len(first) >= 3 and len(second) >= 3
for name, onsets in (("first", first), ("second", second)):
    for a, b in zip(onsets, onsets[1:]):
        print(f"{name} note: {b - a} frames after the one before, a bar is {bar:.1f}")
        ok = ok and abs(b - a - bar) <= 256
for t in second:
    before = [a for a in first if a <= t]
    if before:
        print(f"second note at {t}: {t - before[-1]} frames after the first, the beats say {offset:.1f}")
        ok = ok and abs(t - before[-1] - offset) <= 256
sys.exit(0 if ok else 1)
PY
    last_is "quit: device closed, shutdown complete"
    ;;

  master)
    out="$home/out"
    chords="$home/Piano Chords Loop 120 BPM D major.wav"
    bass="$home/Bass C minor one shot.wav"
    python3 "$here/make-tone.py" "$chords" 4 48000 293.66 || fail "could not make the chord loop"
    python3 "$here/make-tone.py" "$bass" 1 48000 130.81 || fail "could not make the bass"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --wait-for "bounce: saved master\.wav$" --screenshot "$artefacts/master.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_LOAD=",,,,$chords,$bass" JORV_CARD_NOTES="5" JORV_MASTER_HEARING="fake:C.G.Am.F|Dm.G" \
      JORV_MASTER="4:poly:queued" JORV_AUTOPLAY=1 JORV_BOUNCE="4:$out/master.wav" JORV_AUTOSAVE_SECS=1 \
      JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out1" 2>&1
    status=$?
    cat "$tmp/out1"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out1" || fail "the program did not end with status 0"
    all_gone "$tmp/out1"
    saved="$home/.config/Jorv Studio/Recovery/autosave-previous.jorv"
    [ -f "$saved" ] || saved="$home/.config/Jorv Studio/Recovery/autosave.jorv"
    cp "$out/master.wav" "$artefacts/" 2>/dev/null
    cp "$saved" "$artefacts/autosave.jorv" 2>/dev/null

    has "master hook: fake hearing, 2 track\(s\)$"
    has "master: player 5 is the master \(heard\)$"
    has "key pitch: strip 6 \(Bass, 1-SHOT\) MASTER strip 5 takes the key, on bar [0-9]+ "
    has "master: plays at its own pitch, KEY D major, the band \+2 st( on bar [0-9]+| at once)$"
    has "mcp: A \(the chord loop, locked\), 1 options -- the fake ears, a chord loop: locked -- \[HEARD\] -- plays C\(4\) G\(4\) Am\(4\) F\(4\)$"
    has "master hook: player 5 · queued · "
    has "follow: player 6 rendered over the MCP's 4 chords, "
    has "master: the retune landed"
    moved="$(grep -Eo 'key pitch: strip 6 \(Bass, 1-SHOT\) MASTER strip 5 takes the key, on bar [0-9]+ · PITCH [-0-9.]+ -> [-0-9.]+' "$log" | tail -n1 | grep -Eo '[-0-9.]+$')"
    [ -n "$moved" ] || fail "no key-pitch line for the bass"

    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    "$wavcheck" "$out/master.wav" 2 24 48000 "$seconds" 5 || fail "the master recording"
    python3 - "$saved" "$moved" <<'PY' || fail "the autosaved session does not hold what the master did"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
master, mcp = project.get("master", {}), project.get("mcp", {})
bass = project["players"][5]
print("master:", master.get("slot"), "mcp source:", mcp.get("source"), "choices:",
      [c.get("name") for c in mcp.get("options", [])], "bass pitch:", bass.get("pitchSemitones"), "key root:",
      project.get("root"))
ok = master.get("slot") == 4 and mcp.get("source") == 1 and [c.get("name") for c in mcp.get("options", [])] == ["HEARD"]
ok = ok and abs(float(bass.get("pitchSemitones", 99)) - float(sys.argv[2])) < 0.01 and project.get("root") == 2
sys.exit(0 if ok else 1)
PY
    last_is "quit: device closed, shutdown complete"
    ;;

  recovery | recovery-again)
    recovery="$home/.config/Jorv Studio/Recovery"
    # A run killed with SIGKILL as soon as it has written an autosave of its own. The file is
    # read once the program is gone: what it left is what the next start finds.
    # With OFFER "offer" the start must show the offer first (it moves the last run's
    # autosave out of the way, so the file waited for is this run's).
    killed_run() { # NAME OFFER [NAME=VALUE...]: its logs go to ARTEFACTS/NAME
      local name="$1" offer="$2"
      shift 2
      rm -f "$log"
      local first=""
      [ "$offer" = offer ] && first='waitfor "recovery: offering last run.s autosave$" 600 || exit 1'
      local crash="$drive_common$first"'
R="$JORV_E2E_HOME/.config/Jorv Studio/Recovery"
for _ in $(seq 600); do [ -s "$R/autosave.jorv" ] && break; sleep 0.1; done
[ -s "$R/autosave.jorv" ] || { echo "no autosave" >&2; exit 1; }
kill -KILL "$JORV_E2E_PID"'
      "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 --wait-for "never written" \
        --when-started "$crash" --artefacts "$artefacts/$name" \
        JORV_AUTOSAVE_SECS=1 JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 "$@" >"$tmp/$name.out" 2>&1
      status=$?
      cat "$tmp/$name.out"
      [ $status -eq 2 ] || fail "$name: runner exited $status, expected 2 (the program ended first)"
      all_gone "$tmp/$name.out"
      [ -s "$recovery/autosave.jorv" ] || fail "$name left no autosave"
      [ -f "$recovery/running.flag" ] || fail "$name left no running flag"
      grep -q "quit:" "$log" && fail "$name wrote a quit line"
    }

    # The first run makes unsaved work (a tone in player 1) and is killed after its autosave.
    killed_run killed-run no JORV_LOAD="$tone"
    cp "$recovery/autosave.jorv" "$home/crashed.jorv"
    cp "$home/crashed.jorv" "$artefacts/crashed-autosave.jorv"

    if [ "$mode" = recovery-again ]; then
      # The second start offers the backup; the run makes work of its own (a tone in player
      # 2), autosaves it with the offer still open and is killed too. Its autosave went to
      # "autosave.jorv", beside the backup on offer, which stays whole.
      killed_run killed-during-offer offer JORV_LOAD=",$tone"
      has "recovery: offering last run's autosave$"
      cmp -s "$home/crashed.jorv" "$recovery/autosave-offered.jorv" \
        || fail "the backup on offer changed while the second run autosaved"
      cmp -s "$home/crashed.jorv" "$recovery/autosave.jorv" && fail "the second run autosaved no work of its own"
      cp "$recovery/autosave.jorv" "$home/second.jorv"
      cp "$home/second.jorv" "$artefacts/second-run-autosave.jorv"
    fi

    # The next start offers the first run's backup; RESTORE (in the bar under the 52-pixel
    # master bar, 84 x 22 pixels ending 114 pixels from the right, below the window's
    # 24-pixel menu bar) brings it back. The backup then waits in "autosave.jorv" until the
    # restored session's own autosave replaces it: a new file, whose bytes must be the
    # backup's.
    rm -f "$log"
    restore="$drive_common"'
R="$JORV_E2E_HOME/.config/Jorv Studio/Recovery"
waitfor "recovery: offering last run'"'"'s autosave$" || exit 1
mainwindow || exit 1
sleep 0.5 # the first paint, for the picture only
import -window root "'"$artefacts"'/recovery-offer.png"
offered=$(stat -c %i "$R/autosave-offered.jorv") || exit 1
for _ in 1 2 3; do
  xdotool mousemove $((X + WIDTH - 156)) $((Y + 24 + 52 + 17)) click 1
  waitfor "recovery: restored$|project: open " 100 && break
done
waitfor "recovery: restored$" || exit 1
for _ in $(seq 300); do
  now=$(stat -c %i "$R/autosave.jorv" 2>/dev/null)
  [ -n "$now" ] && [ "$now" != "$offered" ] && exit 0
  sleep 0.1
done
echo "the restored session was not autosaved" >&2; exit 1'
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --wait-for "recovery: restored$" --when-started "$restore" --screenshot "$artefacts/restored.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/restoring-run" \
      JORV_AUTOSAVE_SECS=1 JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out-restore" 2>&1
    status=$?
    cat "$tmp/out-restore"
    [ $status -eq 0 ] || fail "restoring run: runner exited $status"
    grep -qx 'exit: 0' "$tmp/out-restore" || fail "restoring run: the program did not end with status 0"
    all_gone "$tmp/out-restore"
    [ -s "$artefacts/recovery-offer.png" ] || fail "no screenshot of the offer"
    has "recovery: offering last run's autosave$"
    has "recovery: restored$"
    has "project: opened autosave-offered\.jorv$"
    cp "$recovery/autosave.jorv" "$artefacts/autosave-after-restore.jorv" 2>/dev/null
    if ! cmp -s "$home/crashed.jorv" "$recovery/autosave.jorv"; then
      diff <(tr -d '\r' <"$home/crashed.jorv") <(tr -d '\r' <"$recovery/autosave.jorv") | head -n 40
      fail "the restored session is not the crashed run's"
    fi
    if [ "$mode" = recovery-again ]; then
      has "recovery: the last run ended badly while the offer was open, its own autosave is kept as autosave-kept\.jorv$"
      cmp -s "$home/second.jorv" "$recovery/autosave-kept.jorv" || fail "the second run's own work was not kept whole"
    fi
    [ -e "$recovery/autosave-offered.jorv" ] && fail "the restored backup is still on offer"
    has "project: answered don't save$"
    [ -f "$recovery/running.flag" ] && fail "an orderly quit left the running flag"
    last_is "quit: device closed, shutdown complete"
    ;;

  bar)
    # The window's content sits at 80, 80 + the 24-pixel menu bar; the master bar is its top
    # 52 pixels at 1420 wide: the tempo field's cell spans x 209-296, the KEY field's 296-325.
    drive="log=\"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\"
timeout 20 xdotool search --sync --onlyvisible --name 'Jorv Studio' >/dev/null || exit 1
for _ in \$(seq 100); do grep -q 'bounce: recording' \"\$log\" && break; sleep 0.1; done
grep -q 'bounce: recording' \"\$log\" || exit 1
sleep 1.5
xdotool mousemove 333 136 mousedown 1
for dx in \$(seq 10 10 100); do xdotool mousemove \$((333 + dx)) 136; sleep 0.03; done
xdotool mouseup 1
sleep 1.5
xdotool mousemove 391 134 click 4
sleep 0.3
xdotool click 4
sleep 0.3
xdotool mousemove 700 600"
    out="$home/out"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --when-started "$drive" --wait-for "bounce: saved master\.wav$" --screenshot "$artefacts/master-bar.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_LOAD=",,,,,$tone" JORV_AUTOPLAY=1 JORV_BOUNCE="9:$out/master.wav" JORV_AUTOSAVE_SECS=1 \
      JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    [ -s "$artefacts/master-bar.png" ] || fail "no screenshot"
    has "load strip 6: tone\.wav "
    has "bounce: recording$"
    has "key pitch: strip 6 .*the bar's key 0 -> 1 \(retuneToKey\) · PITCH 0\.00 -> 1\.00$"
    has "key pitch: strip 6 .*the bar's key 1 -> 2 \(retuneToKey\) · PITCH 1\.00 -> 2\.00$"
    cp "$out/master.wav" "$home/.config/Jorv Studio/Recovery/autosave.jorv" "$artefacts/" 2>/dev/null
    "$wavcheck" "$out/master.wav" 2 24 48000 0 5 || fail "the master recording"
    python3 - "$home/.config/Jorv Studio/Recovery/autosave.jorv" <<'PY' || fail "the autosave does not hold the new tempo and key"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
print("autosave: bpm", project.get("bpm"), "root", project.get("root"))
sys.exit(0 if abs(project.get("bpm", 0) - 154.0) < 0.05 and project.get("root") == 2 else 1)
PY
    python3 - "$out/master.wav" <<'PY' || fail "the recording does not follow the tempo and the key"
import statistics, sys, wave
w = wave.open(sys.argv[1], "rb")
rate, width, frames = w.getframerate(), w.getsampwidth(), w.getnframes()
data = w.readframes(frames)
left = [int.from_bytes(data[i:i + width], "little", signed=True) for i in range(0, len(data), width * 2)]
seconds = len(left) / rate

def hz(start, end):
    """The tone's frequency between two times, from its rising zero crossings."""
    a, b = int(start * rate), int(end * rate)
    ups = [i for i in range(a + 1, b) if left[i - 1] < 0 <= left[i]]
    return (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 2 else 0.0

# The tone's beat pulses: where its 5 ms envelope rises by a quarter within 15 ms.
hop = rate // 200
env = [max(abs(x) for x in left[i:i + hop]) for i in range(0, len(left) - hop, hop)]
pulses = []
for i in range(3, len(env)):
    if env[i] > env[i - 3] * 1.25 and (not pulses or i - pulses[-1] > 10):
        pulses.append(i)
times = [i * hop / rate for i in pulses]

def spacing(start, end):
    gaps = [b - a for a, b in zip(times, times[1:]) if start <= a and b <= end]
    return statistics.median(gaps) if gaps else 0.0

first_hz, last_hz = hz(0.2, 1.2), hz(seconds - 1.2, seconds - 0.2)
first_gap, last_gap = spacing(0.0, 1.6), spacing(seconds - 2.5, seconds)
print("recording: %.1f Hz then %.1f Hz (x%.3f); pulses every %.3f s then %.3f s (x%.3f)"
      % (first_hz, last_hz, last_hz / max(first_hz, 1e-9), first_gap, last_gap, first_gap / max(last_gap, 1e-9)))
# The key: two semitones up (x1.122); the tempo: 124 to 154 BPM, the loop's beats closer (x1.242).
ok_key = first_hz > 100 and abs(last_hz / first_hz - 2 ** (2 / 12)) < 0.02
ok_tempo = last_gap > 0 and abs(first_gap / last_gap - 154 / 124) < 0.06
sys.exit(0 if ok_key and ok_tempo else 1)
PY
    ;;

  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
