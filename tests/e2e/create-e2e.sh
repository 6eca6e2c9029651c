#!/usr/bin/env bash
# End-to-end proof of the create flow: a brief becomes a playing arrangement. The real
# program under Xvfb and a dummy JACK server, with a private HOME, on a private session bus
# with an unlocked keyring of its own (tests/support/with-keyring.sh runs this script).
#
#   create-e2e.sh build PROGRAM ARTEFACTS WMCLOSE WAVCHECK ONSETS CREATECHAT
#     A generated sample library (a kick one-shot of 1 kHz clicks, bass, chords and lead loops
#     and a top loop of 3 kHz, listed in "tags.csv"), an OpenAI key in the keyring and the
#     loopback chat service answering every call of the build from tests/e2e/create-replies
#     (the executive producer's sheet, the writers, the arrangers, the fills and the
#     transitions). The brief is typed into the prompt line (xdotool) and sent with Return. The build asks the producer against the
#     service, the sheet and every section land on the strips, the song row, its FILLS and
#     TRANSITIONS rows land in the scene grid, and the song row plays (JORV_SONG_PLAY) while
#     the master is recorded (JORV_BOUNCE). The log has every landing and the song's steps
#     land on bars 8 apart; the recording is not silent, and every start of the top loop falls
#     on a bar line counted from the start of the transport (the kick's first beat).
#
#   create-e2e.sh panel PROGRAM ARTEFACTS WMCLOSE WAVCHECK ONSETS CREATECHAT
#     The CREATE panel opened by JORV_CREATE_PANEL (its eight instrument cells logged as
#     "create geom:" lines); synthesised clicks press ALL OFF and switch player 1 on again;
#     JORV_CREATE_RENDER starts the render row, which asks the render page for exactly one
#     player (the log says so) and the page writes its file.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4" wavcheck="$5" onsets="$6" createchat="$7"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
[ "${JORV_KEYRING_TEST:-}" = "1" ] || fail "run me through tests/support/with-keyring.sh"
e2e_home create
out="$home/out"
pack="$home/pack"
mkdir -p "$out" "$pack"
server=""
stop_server() { [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null; server=""; }
trap 'stop_server; rm -rf "$tmp"' EXIT

case "$mode" in
  build)
    # The library: short 1 kHz clicks for the kick, loops of two bars at 120 BPM.
    python3 "$here/make-tone.py" "$pack/kick one shot.wav" 0.08 48000 1000 || fail "could not make the kick"
    python3 "$here/make-tone.py" "$pack/bass loop A minor.wav" 4 48000 110 || fail "could not make the bass"
    python3 "$here/make-tone.py" "$pack/chords loop A minor.wav" 4 48000 440 || fail "could not make the chords"
    python3 "$here/make-tone.py" "$pack/lead loop A minor.wav" 4 48000 880 || fail "could not make the lead"
    python3 "$here/make-tone.py" "$pack/top loop.wav" 4 48000 3000 || fail "could not make the top loop"
    header="name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as"
    row() { # name kind root bpm instrument
      local key_conf=0.00 bpm_conf=0.00 scale=""
      [ -n "$3" ] && key_conf=0.90 scale=minor
      [ -n "$4" ] && bpm_conf=0.90
      printf '%s,%s,0.90,%s,%s,%s,%s,%s,%s,0.90,,0.00,%s,,,0.00,,,kind:user instrument:user,,,,,,,\r\n' \
        "$1" "$2" "$3" "$scale" "$key_conf" "$4" "$bpm_conf" "$5" "$pack/$1"
    }
    {
      printf '%s\r\n' "$header"
      row "kick one shot.wav" OneShot "" "" kick
      row "bass loop A minor.wav" Loop A 120 bass
      row "chords loop A minor.wav" Loop A 120 chords
      row "lead loop A minor.wav" Loop A 120 leads
      row "top loop.wav" Loop "" 120 top-loops
    } >"$support/tags.csv"

    # The key: left in "ai.json" as an older version kept it, the program moves it into the
    # keyring at start. The chat service on the loopback interface.
    printf '{\r\n  "provider": "openai",\r\n  "openai_key": "%s"\r\n}\r\n' "sk-proj-E2ECREATE-0123456789" \
      >"$support/ai.json"
    "$createchat" "$here/create-replies" "$tmp/origin" >"$artefacts/chat.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do [ -s "$tmp/origin" ] && break; sleep 0.1; done
    [ -s "$tmp/origin" ] || fail "the chat service did not start"
    origin="$(head -n1 "$tmp/origin")"

    # The brief is typed into the master bar's prompt line and sent with Return.
    brief="house in A minor with a rolling bass"
    type_brief="sleep 3
main=\$(timeout 20 xdotool search --sync --onlyvisible --name '^Jorv Studio\$' | head -n 1)
[ -n \"\$main\" ] || { echo 'no main window' >&2; exit 1; }
xdotool windowfocus --sync \$main
eval \$(xdotool getwindowgeometry --shell \$main)
xdotool mousemove \$((X + 818)) \$((Y + 50)) click 1
sleep 0.5
xdotool type --delay 30 '$brief'
sleep 0.3
xdotool key Return"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 200 \
      --when-started "$type_brief" \
      --wait-for "bounce: saved create\.wav$" --screenshot "$artefacts/create.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_AI_ORIGIN_OPENAI="$origin" \
      JORV_SONG_PLAY="0@16000" JORV_BOUNCE="54:$out/create.wav" \
      JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    stop_server
    cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
    cp "$out/create.wav" "$artefacts/" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"

    has "ai keys: moved the OpenAI key from ai.json to the keyring$"
    # The build asked the producer against the service and every call was answered.
    has "build: \"$brief\" — asking OpenAI "
    grep -q '^chat: plan.json$' "$artefacts/chat.log" || fail "the producer was not asked"
    for f in drums bass chords melody song-drums song-bass song-chords fills transitions; do
      grep -q "^chat: $f.json$" "$artefacts/chat.log" || fail "no $f call"
    done
    # The landings: the sheet, the writers' sections, the song, fills and transitions rows.
    grep -Eq "$stamp(build|mcp|song): " "$log" || fail "nothing of the sheet landed"
    has "build: done — "
    # Once the run has ended, the build line no longer says it is arranging: it names the row.
    final="$(grep -E "${stamp}build: done — " "$log" | tail -n1 | cut -c22-)"
    echo "$final"
    [[ "$final" == *"· song on row "* ]] || fail "the last build line does not name the song's row: $final"
    grep -Eq "${stamp}fills: " "$log" || fail "no fills landing"
    grep -Eq "${stamp}transitions: " "$log" || fail "no transitions landing"
    grep -Eq "${stamp}build: a late " "$log" && fail "a result of this build was dropped as late"

    # The song's steps land on bars 8 apart.
    bar_of() { grep -Eo "scenes: 1:$1 landed on bar [0-9]+$" "$log" | head -n1 | grep -Eo '[0-9]+$'; }
    b1="$(bar_of 1)" b2="$(bar_of 2)"
    [ -n "$b1" ] && [ -n "$b2" ] || fail "the song's first two steps did not land"
    [ $((b2 - b1)) -eq 8 ] || fail "steps landed on bars $b1 and $b2"

    # The recording: not silent, and the top loop starts on bar lines of the song.
    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    "$wavcheck" "$out/create.wav" 2 24 48000 "$seconds" 0 || fail "the master recording"
    "$onsets" --every "$out/create.wav" 1000 3000 >"$tmp/onsets" || true
    cat "$tmp/onsets" | cut -c1-400
    python3 - "$tmp/onsets" "$b1" <<'PY' || fail "a scene change is off its bar line"
import sys
lines = {int(l.split()[0]): [int(x) for x in l.split()[1:]] for l in open(sys.argv[1]) if l.strip()}
kicks, tops = lines.get(1000, []), lines.get(3000, [])
if not kicks or not tops:
    sys.exit("the kick or the top loop never starts")
bar = 48000 * 60 * 4 / 120
beat = bar / 4
# The transport starts on a bar line, and from then on the kick plays on every beat: the first
# kick with another one a beat later is the start (a pad auditioned before does not count).
starts = [k for k in kicks if any(abs(o - k - beat) <= 128 for o in kicks)]
if not starts:
    sys.exit("the kick never plays on the beat")
origin = starts[0]
print(f"the kick plays on the beat from frame {origin}")
worst = 0.0
for t in tops:
    off = (t - origin) % bar
    off = min(off, bar - off)
    worst = max(worst, off)
    print(f"top loop starts at frame {t}: {(t - origin) / bar:.3f} bars after the kick's start, {off:.0f} frames off")
sys.exit(0 if worst <= 512 else 1)
PY
    last_is "quit: device closed, shutdown complete"
    ;;
  panel)
    # The CREATE panel on its own: a tone on player 1, the panel opened by its hook (which
    # logs the instrument cells' layout), ALL OFF and then player 1 switched on again with
    # synthesised clicks, and the render row started by its hook: one player is bounced to a
    # file through the render page, and the row offers it to drag away.
    python3 "$here/make-tone.py" "$home/tone.wav" 4 48000 440 || fail "could not make the tone"
    # The window is looked up once the start has settled: the first one made may be replaced.
    clicks="sleep 4
main=\$(timeout 20 xdotool search --sync --onlyvisible --name '^Jorv Studio\$' | head -n 1)
[ -n \"\$main\" ] || { echo 'no main window' >&2; exit 1; }
xdotool windowfocus --sync \$main
eval \$(xdotool getwindowgeometry --shell \$main)
# The panel sits at the right edge, 53 pixels under the menu bar (24): ALL OFF, then player 1.
xdotool mousemove \$((X + WIDTH - 721 + 61)) \$((Y + 24 + 53 + 185)) click 1
sleep 0.5
xdotool mousemove \$((X + WIDTH - 721 + 40)) \$((Y + 24 + 53 + 216)) click 1"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --when-started "$clicks" \
      --wait-for "render: wrote " --settle 2 --screenshot "$artefacts/create-panel.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_LOAD="$home/tone.wav" JORV_CREATE_PANEL=1 JORV_CREATE_RENDER="1@9000" \
      JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    [ "$(count 'create geom: cell [1-8] ')" -eq 8 ] || fail "the panel's eight cells were not described"
    has "create geom: cell 1 'AUTO ▾' [0-9.]+ px in 106 fits$"
    has "create panel: render 1 players \\(bounce\\)$"
    written="$(grep -Eo "render: wrote .*" "$log" | head -n1 | cut -c15-)"
    [ -n "$written" ] && [ -s "$written" ] || fail "the render wrote no file"
    python3 - "$written" <<'PY' || fail "the rendered file is not a sounding WAV"
import sys, wave
with wave.open(sys.argv[1], "rb") as w:
    frames = w.readframes(w.getnframes())
    ok = w.getnframes() > 48000 and any(b != 0 for b in frames)
print(f"{sys.argv[1]}: {len(frames)} bytes of audio")
sys.exit(0 if ok else 1)
PY
    cp "$written" "$artefacts/" 2>/dev/null
    [ -s "$artefacts/create-panel.png" ] || fail "no screenshot"
    last_is "quit: device closed, shutdown complete"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
