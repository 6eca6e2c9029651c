#!/usr/bin/env bash
# End-to-end proof of the tracks view and the track analysis pass in the real program: under
# Xvfb and a dummy JACK server, with a private HOME.
#
#   tracks-e2e.sh PROGRAM ARTEFACTS WMCLOSE
#     1. A folder of generated songs (three songs over a minute in nested folders, a short
#        sound that is no song, a text file and a link back up the tree) is added in the
#        running program: the tracks view opens (Ctrl+T, by JORV_SHORTCUT), "+ ADD FOLDER" is
#        clicked and the folder chooser is answered with the folder. The view lists the three
#        songs as READING, the track pass analyses them in the background (each landing in
#        the log and in the list, screenshots before and after), the link loop is walked once,
#        and the song folder is kept in "track-folders.txt" and the songs in the cache's index.
#     2. A start with a song folder holding a long song is closed while the song is being
#        analysed: the pass stops at once and the program ends cleanly, with nothing stored
#        for the song but its index entry.
#
# Screenshots and logs are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home tracks
songs="$home/Music/Songs"
mkdir -p "$songs/sub/deeper"
python3 "$here/make-tone.py" "$songs/Artist One - First Song.wav" 75 22050 220 || fail "could not make a song"
python3 "$here/make-tone.py" "$songs/sub/02 - Second Song.wav" 80 22050 247 || fail "could not make a song"
python3 "$here/make-tone.py" "$songs/sub/deeper/Third_Song.wav" 70 22050 262 || fail "could not make a song"
python3 "$here/make-tone.py" "$songs/sub/short hit.wav" 10 22050 330 || fail "could not make a sound"
echo "not audio" >"$songs/notes.txt"
ln -s .. "$songs/sub/loop" # a link back up the tree: walked once, never for ever

drive="$drive_common"'mainwindow || exit 1
waitfor "tracks view: listed 0 audio files" 600
sleep 0.5
import -window root "'"$artefacts"'/tracks-empty.png"
# "+ ADD FOLDER" in the tracks panel'"'"'s title bar (the panel stands at the left under the
# menu bar and the master bar; its pill ends 28 px before the panel'"'"'s right edge).
chooser=""
# On a loaded machine the window may still move while it settles, and the chooser may take a
# while to appear: each try finds the window again and waits longer.
for wait in 5 10 15 20; do
  mainwindow || exit 1
  xdotool mousemove $((X + 513)) $((Y + 88)) click 1
  chooser=$(timeout "$wait" xdotool search --sync --onlyvisible --name "^Add a folder of songs\$" 2>/dev/null | head -n 1)
  [ -n "$chooser" ] && break
done
[ -n "$chooser" ] || { echo "no folder chooser" >&2; exit 1; }
sleep 0.5
import -window root "'"$artefacts"'/chooser.png"
timeout 5 xdotool windowfocus --sync "$chooser" >/dev/null 2>&1
eval $(xdotool getwindowgeometry --shell "$chooser")
# The folder typed into the chooser'"'"'s file name box (above its buttons), then its Open
# button (bottom right).
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 60)) click 1
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 20 "'"$songs"'"
sleep 0.5
xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 26)) click 1
waitfor "tracks view: listed 4 audio files" 600
sleep 0.3
import -window root "'"$artefacts"'/tracks-reading.png"
waitfor "tracks: looked at " 600
sleep 0.5
import -window root "'"$artefacts"'/tracks-analysed.png"'

"$here/run-app.sh" --program "$program" --home "$home" --timeout 240 \
  --wait-for "tracks: looked at " --when-started "$drive" --settle 2 \
  --screenshot "$artefacts/tracks.png" --close-with "$wmclose" \
  --before-close "($dont_save) &" --artefacts "$artefacts" \
  JORV_SHORTCUT=ctrlt JORV_TRACK_THREADS=2 JORV_NO_WELCOME=1 JORV_WINDOW=1400x900 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
dot=$'\xc2\xb7'
has "tracks view: open $dot 0 song folders$"
has "tracks view: add folder $songs$"
has "tracks view: listed 4 audio files $dot 3 songs $dot 3 not read yet $dot 4 headers opened $dot [0-9.]+ ms$"
has "tracks: reading 0 library folders for songs $dot 2 threads $dot [0-9]+ files indexed$"
for name in "Artist One - First Song.wav" "02 - Second Song.wav" "Third_Song.wav"; do
  has "track: $name $dot ([0-9]+\.[0-9]{2} BPM $dot the 1 at -?[0-9.]+ s $dot [0-9]+ cues|no beat found) $dot analysed in [0-9]+\.[0-9]{2} s$"
done
[ "$(count "track: short hit.wav")" -eq 0 ] || fail "the short sound was taken for a song"
has "tracks: looked at 4 files $dot 3 tracks $dot 3 analysed \([0-9]+\.[0-9]{2} s each\) $dot 0 kept $dot 0 not analysed $dot [0-9.]+ s since the start $dot 2 threads$"
[ "$(count "tracks view: listed ")" -ge 2 ] || fail "no scan after the folder was added"
printf '%s\r\n' "$songs" | cmp -s - "$support/track-folders.txt" || fail "track-folders.txt does not hold the folder"
index="$support/Tracks/index.tsv"
[ -f "$index" ] || fail "no track index"
[ "$(grep -c "$songs" "$index")" -eq 4 ] || fail "the index does not hold the four sounds once each"
[ "$(ls "$support/Tracks"/*-*.json 2>/dev/null | grep -vc 'user\|grid')" -eq 3 ] || fail "not three stored analyses"
for shot in tracks-empty chooser tracks-reading tracks-analysed; do
  [ -s "$artefacts/$shot.png" ] || fail "no screenshot $shot"
done
# The rows showed "…" while the songs were read and their tempi once landed: the two views
# of the list differ.
changed="$(compare -metric AE "$artefacts/tracks-reading.png" "$artefacts/tracks-analysed.png" null: 2>&1 | cut -d' ' -f1)"
[ "${changed:-0}" -gt 100 ] 2>/dev/null || fail "the list did not change as the analyses landed ($changed pixels)"
last_is "quit: device closed, shutdown complete"
echo "PASS: the folder was added and its songs analysed"

# 2. Quitting with an analysis in flight.
mv "$log" "$artefacts/first-run.log"
long="$home/Music/Long"
mkdir -p "$long"
# Just under the 20 minutes the pass still analyses: it is at work when the window closes.
sox -n -r 44100 -c 2 -b 16 "$long/A Long Mix.wav" synth 1150 sine 196 tremolo 2 60 || fail "could not make the long song"
printf '%s\r\n' "$long" >"$support/track-folders.txt"
quit_at="$tmp/quit-at"
"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
  --wait-for "tracks: reading 0 library folders" --settle 3 \
  --close-with "$wmclose" --before-close "date +%s.%N >'$quit_at'; ($dont_save) &" --artefacts "$artefacts/quit" \
  JORV_TRACK_THREADS=1 JORV_NO_WELCOME=1 JORV_WINDOW=1400x900 >"$tmp/out2" 2>&1
status=$?
ended_at="$(date +%s.%N)"
cat "$tmp/out2"
[ $status -eq 0 ] || fail "runner exited $status (quit mid-analysis)"
grep -qx 'exit: 0' "$tmp/out2" || fail "the program did not end with status 0 after a quit mid-analysis"
[ "$(count "track: A Long Mix.wav")" -eq 0 ] || fail "the long song was analysed before the quit"
last_is "quit: device closed, shutdown complete"
grep -q "A Long Mix.wav" "$support/Tracks/index.tsv" || fail "the index was not saved at the quit"
key_files="$(ls "$support/Tracks"/*.json | wc -l)"
[ "$key_files" -eq 3 ] || fail "something was stored for the song cancelled mid-analysis ($key_files documents)"
took="$(python3 -c "print(round($ended_at - $(cat "$quit_at"), 1))")"
echo "quit mid-analysis: the program was gone ${took} s after the close was asked (the quit question included)"
echo "PASS"
