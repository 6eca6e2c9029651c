#!/usr/bin/env bash
# End-to-end proof of the render page in the real program: under Xvfb and a dummy JACK
# server, with a private HOME, driven by the start-up hooks.
#
#   render-e2e.sh PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     First run: a generated loop is loaded on strip 1 (JORV_LOAD) and the render page renders
#     every loaded player (JORV_RENDER=1): the page shows, the worker writes a 24-bit stereo
#     WAV named by player, name, tempo and bars, which soxi and the WAV checker read back.
#     Second run: the same with COPY (JORV_RENDER=2): the file is copied byte for byte.
#     MIDI run: strip 1 gets a line of notes (JORV_CARD_NOTES) and the CREATE panel's render
#     row asks the render page for MIDI parts (JORV_CREATE_RENDER=3): the file is read back by
#     python3-mido as one track at 960 ticks per quarter note whose end of track is its last
#     event, after every note-off.
#     Third run: a loop of two and a half minutes on four strips is rendered and the program
#     is closed while the batch runs: the worker stops within a second, the files it finished
#     are whole, no unfinished file is left, and the program ends in order.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" wavcheck="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home render
renders="$home/Music/Jorv Studio/Renders"
mkdir -p "$home/loops"
python3 "$here/make-tone.py" "$home/loops/Drum Loop.wav" 2.0 48000 330 || fail "could not make the loop"
sox -n -r 48000 -c 2 -b 16 "$home/loops/Long Loop.wav" synth 150 sine 220 vol 0.5 || fail "could not make the long loop"

# Scripts for --before-close. "dont-save.sh" answers the quit question so that the program
# quits (the shared answer). "raise-settings.sh FILE" first raises the settings window (made
# while the main window was being built, so under it) and keeps the screen as FILE.
printf '%s\n' "$dont_save" >"$tmp/dont-save.sh"
cat >"$tmp/raise-settings.sh" <<SH
w=\$(xdotool search --name ' settings\$' 2>/dev/null | head -n 1)
[ -n "\$w" ] && xdotool windowraise "\$w"
sleep 0.7
import -window root "\$1"
bash '$tmp/dont-save.sh' &
SH
raise_settings() { echo "bash '$tmp/raise-settings.sh' '$1'"; }
dont_save_here="bash '$tmp/dont-save.sh' &"

# ---- First run: RENDER ----
"$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
  --wait-for "render: 1 file written$" --screenshot "$artefacts/render-main-window.png" \
  --close-with "$wmclose" --before-close "$(raise_settings "$artefacts/render-page.png")" --artefacts "$artefacts/render-run" \
  JORV_LOAD="$home/loops/Drum Loop.wav" JORV_RENDER=1 JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out1" 2>&1
status=$?
cat "$tmp/out1"
[ $status -eq 0 ] || fail "render run: runner exited $status"
grep -qx 'exit: 0' "$tmp/out1" || fail "render run: the program did not end with status 0"
cp "$log" "$artefacts/render-run.log"
has "render: 1 jobs into .*/Music/Jorv Studio/Renders$"
has "render: wrote .*/Renders/01 Drum Loop [0-9]+bpm [0-9.]+bar\.wav$"
last_is "quit: device closed, shutdown complete"
wav="$(find "$renders" -name '01 Drum Loop *bpm *bar.wav' | head -n 1)"
[ -n "$wav" ] || fail "no rendered WAV in $renders"
cp "$wav" "$artefacts/"
soxi "$wav" | tee "$artefacts/soxi.txt"
[ "$(soxi -c "$wav")" = 2 ] || fail "the render is not stereo"
[ "$(soxi -b "$wav")" = 24 ] || fail "the render is not 24-bit"
[ "$(soxi -r "$wav")" = 48000 ] || fail "the render is not at the device's 48 kHz"
"$wavcheck" "$wav" 2 24 48000 0 0 || fail "the rendered WAV"

# ---- Second run: COPY ----
: >"$log"
"$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
  --wait-for "render: 1 file written$" --screenshot "$artefacts/copy-main-window.png" \
  --close-with "$wmclose" --before-close "$(raise_settings "$artefacts/copy-page.png")" --artefacts "$artefacts/copy-run" \
  JORV_LOAD="$home/loops/Drum Loop.wav" JORV_RENDER=2 JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out2" 2>&1
status=$?
cat "$tmp/out2"
[ $status -eq 0 ] || fail "copy run: runner exited $status"
cp "$log" "$artefacts/copy-run.log"
has "render: wrote .*/Renders/01 Drum Loop\.wav$"
cmp "$renders/01 Drum Loop.wav" "$home/loops/Drum Loop.wav" || fail "the copy differs from its source"
[ -s "$artefacts/render-page.png" ] || fail "no screenshot of the render page"

# ---- MIDI run: the CREATE panel's render row writes parts through the render page ----
: >"$log"
"$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
  --wait-for "render: 1 file written$" --screenshot "$artefacts/midi-run.png" \
  --close-with "$wmclose" --before-close "$dont_save_here" --artefacts "$artefacts/midi-run" \
  JORV_LOAD="$home/loops/Drum Loop.wav" JORV_CARD_NOTES=0 JORV_CREATE_RENDER=3@2500 JORV_NO_WELCOME=1 \
  JORV_WINDOW=1280x800 >"$tmp/outm" 2>&1
status=$?
cat "$tmp/outm"
[ $status -eq 0 ] || fail "MIDI run: runner exited $status"
cp "$log" "$artefacts/midi-run.log"
has "create panel: render 8 players \(midi\)$"
has "render: wrote .*/Renders/01 Drum Loop [0-9]+bpm [0-9.]+bar\.mid$"
mid="$(find "$renders" -name '01 Drum Loop *bpm *bar.mid' | head -n 1)"
[ -n "$mid" ] || fail "no MIDI file in $renders"
cp "$mid" "$artefacts/"
# Debian's python3, which carries python3-mido (a user's own interpreter may not).
/usr/bin/python3 - "$mid" <<'PY' | tee "$artefacts/mido.txt" || fail "the MIDI file does not read back as written"
import sys
import mido
f = mido.MidiFile(sys.argv[1])
track = f.tracks[0]
names = [m.type for m in track]
ons = [m for m in track if m.type == "note_on" and m.velocity > 0]
offs = [m for m in track if m.type == "note_off" or (m.type == "note_on" and m.velocity == 0)]
print(f"type {f.type}, {len(f.tracks)} track, {f.ticks_per_beat} ticks per beat, {len(ons)} notes, {len(track)} events")
print("events:", names[:6], "...", names[-3:])
ok = (f.type == 1 and len(f.tracks) == 1 and f.ticks_per_beat == 960 and len(ons) > 0
      and len(offs) == len(ons) and names[-1] == "end_of_track" and names.count("end_of_track") == 1
      and names[:3] == ["track_name", "set_tempo", "time_signature"])
sys.exit(0 if ok else 1)
PY

# ---- Third run: quitting while long bounces run ----
: >"$log"
find "$renders" -type f | sort >"$tmp/before"
long="$home/loops/Long Loop.wav"
"$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
  --wait-for "render: 4 jobs into " --screenshot "$artefacts/quit-mid-render.png" \
  --close-with "$wmclose" --before-close "$dont_save_here" --artefacts "$artefacts/quit-run" \
  JORV_LOAD="$long,$long,$long,$long" JORV_RENDER=1 JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out3" 2>&1
status=$?
cat "$tmp/out3"
[ $status -eq 0 ] || fail "quit run: runner exited $status"
grep -qx 'exit: 0' "$tmp/out3" || fail "quit run: the program did not end with status 0"
cp "$log" "$artefacts/quit-run.log"
has "render: stopped at quit after [0-9]+ ms \(stopped after [0-3] of 4\)$"
line="$(grep -Eo 'render: stopped at quit after [0-9]+ ms \(stopped after [0-9] of 4\)' "$log" | tail -n 1)"
ms="$(echo "$line" | grep -Eo 'after [0-9]+ ms' | grep -Eo '[0-9]+')"
done_files="$(echo "$line" | grep -Eo 'after [0-9] of' | grep -Eo '[0-9]')"
echo "the worker stopped $ms ms after the quit asked it to, with $done_files of 4 files written"
[ "$ms" -lt 1000 ] || fail "the render worker took $ms ms to stop"
find "$renders" -type f | sort >"$tmp/after"
comm -13 "$tmp/before" "$tmp/after" >"$tmp/new"
cat "$tmp/new"
[ "$(wc -l <"$tmp/new")" = "$done_files" ] || fail "the files in $renders are not the $done_files the worker finished"
while IFS= read -r f; do
  "$wavcheck" "$f" 2 24 48000 0 0 >/dev/null || fail "a render finished before the quit is not whole: $f"
done <"$tmp/new"
last_is "quit: device closed, shutdown complete"
echo "PASS"
