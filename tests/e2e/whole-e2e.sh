#!/usr/bin/env bash
# End-to-end proof of whole players in the real program: under Xvfb and a dummy JACK server,
# with a private HOME, three players playing tones of their own (440, 330 and 550 Hz) while
# the transport runs (JORV_LOAD, JORV_AUTOPLAY) and the master is recorded (JORV_BOUNCE).
#
#   whole-e2e.sh PROGRAM ARTEFACTS WMCLOSE
#     Player 1's number is dragged with the mouse onto strip 2: player 1 is copied whole onto
#     player 2, which lands on its bar and checks out field by field. Strip 2's gear menu
#     saves player 2 as a favourite. The samples view (Control+L) shows it under PLAYERS, and
#     its row is dragged onto strip 3: player 3 becomes the same whole player on its bar.
#     Checked: the log's copy, landing, saving and applying lines, the favourite's file, and
#     the master recording: player 1 is stopped first, so 440 Hz is heard only from the
#     copies, while 330 and 550 Hz fall silent once their players were replaced.
#
# Screenshots, the log, the favourite and the recording are kept in ARTEFACTS. Exit 0 pass,
# 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home whole
out="$home/out"
mkdir -p "$out"
for tone in a:440 b:330 c:550; do
  python3 "$here/make-tone.py" "$home/${tone%%:*}${tone##*:}.wav" 4 48000 "${tone##*:}" || fail "could not make $tone"
done

drive="$drive_common"'
shot() { import -window root "'"$artefacts"'/$1.png"; }
mainwindow || exit 1
waitfor "load strip 3: " || exit 1
# Player 1 (440 Hz) is stopped with its play pill, then a few seconds of the other two tones
# are recorded before anything is replaced; the time of the copy, in seconds of the
# recording, is kept for the checks.
waitfor "bounce: recording" || exit 1
recording=$(date +%s.%N)
xdotool mousemove $((X + 581)) $((Y + 223)) click 1
sleep 4
awk -v a="$recording" -v b="$(date +%s.%N)" "BEGIN { print b - a }" >"$JORV_E2E_HOME/copy-at"
# Player 1'"'"'s number dragged onto the body of strip 3, below it (a player drag opens the
# scene grid over the right half of the window).
xdotool mousemove $((X + 18)) $((Y + 94))
xdotool mousedown 1
for step in $(seq 1 20); do
  xdotool mousemove $((X + 18 + step * 12)) $((Y + 94 + step * 12)); sleep 0.03
done
sleep 0.3
xdotool mouseup 1
waitfor "player: 3 landed whole" 150 || { shot copy-failed; exit 1; }
shot copied
# Strip 3'"'"'s gear menu: past "Play as a track" to "Add to favorites".
menu=""
for _ in 1 2 3 4 5; do
  xdotool mousemove $((X + 521)) $((Y + 254)) click 1
  menu=$(timeout 3 xdotool search --sync --onlyvisible --name "^menu\$" 2>/dev/null | head -n 1)
  [ -n "$menu" ] && break
done
[ -n "$menu" ] || { echo "no gear menu" >&2; shot no-menu; exit 1; }
timeout 5 xdotool windowfocus --sync "$menu" >/dev/null 2>&1
sleep 0.3
shot gear-menu
xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2
xdotool key Return
waitfor "favorites: player 3 saved as " || { shot save-failed; exit 1; }
# The samples view, then its hearts pill: the saved players.
focusmain
xdotool key ctrl+l
waitfor "samples: open" || exit 1
sleep 1
xdotool mousemove $((X + 97)) $((Y + 134)) click 1
sleep 1
shot players
# The favourite'"'"'s row, the first under PLAYERS, dragged onto the body of strip 2.
xdotool mousemove $((X + 150)) $((Y + 700))
xdotool mousedown 1
for step in $(seq 1 25); do
  xdotool mousemove $((X + 150 + step * 37)) $((Y + 700 - step * 21)); sleep 0.03
done
sleep 0.3
xdotool mouseup 1
waitfor "player: 2 landed whole" 150 || { shot apply-failed; exit 1; }
sleep 1
shot applied
'

"$here/run-app.sh" --program "$program" --home "$home" --timeout 150 \
  --wait-for "bounce: saved master\.wav$" --screenshot "$artefacts/whole.png" \
  --when-started "$drive" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
  JORV_LOAD="$home/a440.wav,$home/b330.wav,$home/c550.wav" JORV_AUTOPLAY=1 \
  JORV_BOUNCE="40:$out/master.wav" JORV_TRAITS_PASS=off JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
cp "$log" "$artefacts/whole.log" 2>/dev/null
cp "$out/master.wav" "$artefacts/" 2>/dev/null
cp "$support/favorites/"*.jorvplayer "$artefacts/" 2>/dev/null
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
dot=$'\xc2\xb7'

# The copy: queued, posted for a bar, landed whole with nothing lost, player 3 keeping its
# own mute state.
has "player: 1 copied whole onto 3$"
has "player: 3 replaced whole, posted for bar [0-9]+$"
has "player: 3 landed whole $dot 0 fields differ $dot card same $dot unmuted$"
# The favourite: saved under the player's name, a file of the store, listed, applied whole.
has "favorites: player 3 saved as KICK$"
fav="$support/favorites/KICK.jorvplayer"
[ -s "$fav" ] || fail "no favourite file"
python3 - "$fav" <<'PY' || fail "the favourite file is not player 1's whole player"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["kind"] == "jorv-player" and d["name"] == "KICK", d.get("name")
assert d["player"]["samplePath"].endswith("/a440.wav"), d["player"]["samplePath"]
assert "mute" not in d["player"] and "solo" not in d["player"]
PY
has "favorites: KICK onto player 2$"
has "player: 2 replaced whole, posted for bar [0-9]+$"
has "player: 2 landed whole $dot 0 fields differ $dot card same $dot unmuted$"
[ "$(count 'not landed - another scene replaced it')" -eq 0 ] || fail "a transplant was taken for replaced"
has "bounce: saved master\.wav$"
last_is "quit: device closed, shutdown complete"

# The recording: before the copy 330 and 550 Hz without 440 Hz (player 1 stopped); at the
# end only 440 Hz, played by the two copies, the replaced players' own tones silent. Each
# tone's amplitude in one second of the left channel (Goertzel).
cat >"$tmp/tone.py" <<'PY'
import math, struct, sys
raw = sys.stdin.buffer.read()
x = struct.unpack("<%df" % (len(raw) // 4), raw)
for f in sys.argv[1:]:
    k = 2 * math.cos(2 * math.pi * float(f) / 48000)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + k * s1 - s2, s1
    print(f, "%.5f" % (math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) * 2 / max(len(x), 1)))
PY
tones() { # FROM: "HZ AMPLITUDE" per tone
  sox "$out/master.wav" -t raw -e floating-point -b 32 -r 48000 - remix 1 trim "$1" 1 | python3 "$tmp/tone.py" 440 330 550
}
seconds="$(soxi -D "$out/master.wav")"
copy_at="$(cat "$home/copy-at" 2>/dev/null)"
[ -n "$copy_at" ] || fail "the copy's time was not kept"
tones "$(awk -v c="$copy_at" 'BEGIN { print c - 1.4 }')" >"$tmp/early" \
  && tones "$(awk -v s="$seconds" 'BEGIN { print s - 2 }')" >"$tmp/late" || fail "could not read the recording"
paste "$tmp/early" "$tmp/late" | awk '{ print $1 " Hz: " $2 " at first, " $4 " at the end" }' | tee "$artefacts/levels.txt"
paste "$tmp/early" "$tmp/late" | awk '
  $1 == 440 && !($4 > 0.05 && $2 < 0.02 * $4) { print "440 Hz is not played by the copies alone"; bad = 1 }
  $1 != 440 && !($2 > 0.05 && $4 < 0.02 * $2) { print $1 " Hz still sounds after its player was replaced"; bad = 1 }
  END { exit bad }' || fail "the recording does not hear the whole players"
echo "PASS"
