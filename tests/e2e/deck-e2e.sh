#!/usr/bin/env bash
# End-to-end proof of songs played as decks in the real program: under Xvfb and a dummy JACK
# server, with a private HOME.
#
#   deck-e2e.sh PROGRAM ARTEFACTS WMCLOSE ONSETS
#     A generated 70-second song at 120 BPM (1000 Hz bursts on its beats), already in the
#     track cache with its grid and hot cues at bars 0, 8 and 16, loads on player 1 and a
#     one-bar loop at 120 BPM (2000 Hz bursts) on player 2 (JORV_LOAD); the transport plays
#     at 124 BPM (JORV_AUTOPLAY). Being longer than a minute, the song becomes a deck on its
#     cached grid by itself. Synthesised clicks then restart the deck with the master (the
#     strip's play pill twice), set cue pad 4 where the deck plays, hot-cue pad 2 (bar 8) and
#     loop two bars (LOOP); the master is recorded meanwhile (JORV_BOUNCE). Then DRUMS is
#     picked in the strip's stem row and the song is made the DJ key's MASTER, which moves the
#     master bar's key to the song's A minor. The log says each step, the cue is kept in the song's
#     user file, and the recording shows the deck's beats every 60/124 s and on the loop's
#     beats: the deck plays in time with the master. Screenshots are kept.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" onsets="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home deck
out="$home/out"
mkdir -p "$out"
song="$home/song.wav"
loop="$home/beat loop 120bpm.wav"
key="$(python3 "$here/make-song.py" "$song" 70 120 1000 --cache "$support/Tracks")" || fail "could not make the song"
python3 "$here/make-song.py" "$loop" 2 120 2000 || fail "could not make the loop"

drive="$drive_common"'mainwindow || exit 1
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.4; }
waitfor "deck: strip 1 loads song\\.wav" 300
sleep 1
# The strip'"'"'s play pill: stopped and started again, the deck starts on the master'"'"'s next bar.
click 641 249
click 641 249
sleep 3
click 254 224 # cue pad 4, empty: set where the deck plays
waitfor "deck: strip 1 cue 4 set on bar" 300
sleep 1
click 99 224 # cue pad 2: a hot cue to bar 8
waitfor "deck: strip 1 hot cue bar 8 " 300
sleep 3
click 113 247 # LOOP: two bars
waitfor "deck: strip 1 LOOP in 2 bars" 300
import -window root "'"$artefacts"'/deck-looping.png"
waitfor "bounce: saved deck\\.wav" 300
click 362 100 # DRUMS in the strip'"'"'s stem row
waitfor "stems: strip 1 plays DRUMS" 300
click 513 102 # MASTER in the strip'"'"'s pitch block: the song leads the bar'"'"'s key
waitfor "key: AUTO · strip 1 leads" 300
sleep 2
import -window root "'"$artefacts"'/deck-stems.png"'

"$here/run-app.sh" --program "$program" --home "$home" --timeout 150 \
  --wait-for "key: AUTO · strip 1 leads" --when-started "$drive" --settle 3 \
  --screenshot "$artefacts/deck.png" --close-with "$wmclose" \
  --before-close "($dont_save) &" --artefacts "$artefacts" \
  JORV_LOAD="$song,$loop" JORV_AUTOPLAY=1 JORV_BOUNCE="20:$out/deck.wav" JORV_NO_WELCOME=1 \
  JORV_WINDOW=1400x900 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
cp "$log" "$artefacts/deck.log" 2>/dev/null
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
has "deck: strip 1 loads song\.wav · 120\.00 BPM, the 1 at 0\.000 s$"
has "deck: strip 1 cue 4 set on bar [0-9]+, kept$"
has "deck: strip 1 hot cue bar 8 pressed in its bar [0-9]+$"
has "deck: strip 1 LOOP in 2 bars pressed at master beat [0-9.]+ · its beat [0-9.]+ · QUANT BAR$"
has "stems: strip 1 plays DRUMS$"
has "key: strip 1 · MASTER on · AUTO on$"
has "key: AUTO · strip 1 leads \(Am 0\) · the bar's key Am minor$"
has "key: strip 1 · the song's key Am$"
has "bounce: saved deck\.wav$"
[ "$(count "deck: strip 2 loads")" -eq 0 ] || fail "the two-second loop became a deck"
last_is "quit: device closed, shutdown complete"

# The cue pad is kept in the song's user file.
user="$support/Tracks/$key.user.json"
[ -f "$user" ] || fail "no user file for the song"
cp "$user" "$artefacts/"
grep -q '"cues":\[null,null,null,[0-9]' "$user" || fail "cue 4 is not in the user file: $(cat "$user")"

# In time with the master: the deck's beats (1000 Hz played at 124/120) come every 60/124 s
# and fall on the loop's beats (2000 Hz, also at 124 BPM).
cp "$out/deck.wav" "$artefacts/" 2>/dev/null
"$onsets" --every "$out/deck.wav" 1033.3 2066.7 >"$tmp/onsets" || fail "the recording lacks the deck or the loop"
cat "$tmp/onsets"
python3 - "$tmp/onsets" <<'PY' || fail "the deck is not in time with the master"
import sys
lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
deck = [int(x) for x in lines[0][1:]]
loop = [int(x) for x in lines[1][1:]]
beat = 60.0 / 124.0 * 48000.0
print("deck onsets", len(deck), "loop onsets", len(loop))
if len(deck) < 16 or len(loop) < 16:
    sys.exit(1)
steps = [b - a for a, b in zip(deck, deck[1:])]
on_beat = [s for s in steps if abs(s / beat - round(s / beat)) < 0.03 and round(s / beat) >= 1]
print("deck steps on the master's beat:", len(on_beat), "of", len(steps))
off = [min(abs(d - l) for l in loop) for d in deck]
near = [o for o in off if o < 0.025 * 48000]
print("deck onsets within 25 ms of a loop onset:", len(near), "of", len(deck), "worst", max(off))
sys.exit(0 if len(on_beat) >= 0.9 * len(steps) and len(near) >= 0.9 * len(deck) else 1)
PY
echo "PASS"
