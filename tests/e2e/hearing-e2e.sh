#!/usr/bin/env bash
# End-to-end proof of the hearing pass: the real program under Xvfb and a dummy JACK server,
# with a private HOME whose library ("tags.csv") lists a bass loop, a drum loop, an FX
# one-shot and a loop whose file is gone.
#
#   hearing-e2e.sh run PROGRAM ARTEFACTS WMCLOSE
#     The hearing poll starts the pass a few seconds after start-up; with the embedded note
#     model it hears the bass loop and the FX sample, maps the bass loop, measures the drum
#     loop's groove and the FX sample's shape, writes each document into the hearing cache,
#     copies "tags.csv" aside before its first write and writes the heard facts into the
#     library; the missing file is passed over. The window is then closed; a second start
#     finds nothing left to do and logs no new run.
#
# Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home hearing
pack="$home/Samples/pack"
mkdir -p "$support" "$pack"

[ "$mode" = run ] || fail "unknown mode $mode"

python3 "$here/make-tone.py" "$pack/bass loop 120bpm A.wav" 4 || fail "no tone"
python3 "$here/make-tone.py" "$pack/fx riser.wav" 2 || fail "no tone"
python3 - "$pack/drum loop.wav" <<'EOF' || fail "no drum loop"
import math, random, struct, sys, wave
rate, beat = 48000, 24000  # 120 BPM, two bars
random.seed(1)
frames = [0.0] * (8 * beat)
for b in range(8):
    at = b * beat
    for i in range(6000):  # kick
        frames[at + i] += 0.8 * math.exp(-i / 1500.0) * math.sin(2 * math.pi * 55.0 * i / rate)
    for e in range(2):  # hats on the eighths
        h = at + e * beat // 2
        for i in range(1200):
            frames[h + i] += 0.3 * math.exp(-i / 300.0) * (random.random() * 2 - 1)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32767)) for v in frames))
EOF

header="name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as"
row() { # name kind bpm instrument
  local sources="kind:filename instrument:filename"
  [ -n "$3" ] && sources="kind:filename bpm:filename instrument:filename"
  printf '%s,%s,0.90,,,0.00,%s,%s,%s,0.90,,0.00,%s,,,0.00,,,%s,,,,,,,\r\n' \
    "$1" "$2" "$3" "$([ -n "$3" ] && echo 0.80 || echo 0.00)" "$4" "$pack/$1" "$sources"
}
{
  printf '%s\r\n' "$header"
  row "bass loop 120bpm A.wav" Loop 120 bass
  row "drum loop.wav" Loop "" drum-loops
  row "fx riser.wav" OneShot "" fx
  row "gone lead loop.wav" Loop "" leads
} >"$support/tags.csv"

"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
  --wait-for "maps: [0-9]+ made, [0-9]+ heard with no map, [0-9]+ already made, in " --settle 2 \
  --screenshot "$artefacts/hearing.png" --close-with "$wmclose" --artefacts "$artefacts" \
  JORV_WINDOW=1280x800 JORV_NO_WELCOME=1 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
[ -s "$artefacts/hearing.png" ] || fail "no screenshot"

has "library: 4 rows, 0 with no loop/one-shot answer$"
has "hear pass: 3 loops to hear, once each; 1 more rows to look at for a map; 1 drum, top and percussion loops to look at for a groove$"
has "maps: 2 samples want a map, 0 already made, 2 to make$"
has "hear pass: 2 listened, 0 from the cache, in [0-9]+\.[0-9] s$"
has "hear pass: tags.csv copied to tags.csv.before-hearing before the first write$"
has "hear pass: 3 / 3 "
has "grooves: 1 loops measured"
has "fx shapes: 1 measured"
[ "$(count "hear pass: [0-9]+ loops to hear")" = "1" ] || fail "the pass ran more than once"

# The backup is the library as it stood before the pass wrote (the load may have brought the
# rows up to date with the name rules first): every row, none heard.
backup="$support/tags.csv.before-hearing"
[ "$(grep -ac '\.wav,' "$backup")" = "4" ] || fail "the backup does not hold the four rows"
grep -aq 'heard:' "$backup" && fail "the backup was taken after a write"
hearing="$support/hearing"
[ "$(ls "$hearing"/*-v1.txt 2>/dev/null | wc -l)" = "2" ] || fail "not two hearing texts"
[ "$(ls "$hearing"/*-map-v1.json 2>/dev/null | wc -l)" = "1" ] || fail "not one map document"
[ "$(ls "$hearing"/*-groove-v1.json 2>/dev/null | wc -l)" = "1" ] || fail "not one groove document"
[ "$(ls "$hearing"/*-fxshape-v1.json 2>/dev/null | wc -l)" = "1" ] || fail "not one FX-shape document"
grep -q '"kind":"jorv-meta' "$hearing"/*-map-v1.json || fail "the map document is no map document"
head -c 14 "$(ls "$hearing"/*-v1.txt | head -n 1)" | grep -q '^jorv-hearing 1' || fail "no hearing text"
# What the run kept of the user's is the user's alone: the support folder (made 0755 above, as
# an older version left it) is closed at start-up, and every file the run wrote is 0600.
[ "$(stat -c %a "$support")" = 700 ] || fail "the support folder is open to others ($(stat -c %a "$support"))"
while IFS= read -r -d '' kept; do
  [ "$(stat -c %a "$kept")" = 600 ] || fail "$kept is open to others ($(stat -c %a "$kept"))"
done < <(find "$support/diagnostics.log" "$support/tags.csv" "$support/tags.csv.before-hearing" "$hearing" \
  -type f -print0)
grep -a 'bass loop 120bpm A.wav' "$support/tags.csv" | grep -q 'heard:1' || fail "the bass loop was not marked heard"
grep -a 'fx riser.wav' "$support/tags.csv" | grep -q 'heard:1' || fail "the FX sample was not marked heard"
grep -a 'gone lead loop.wav' "$support/tags.csv" | grep -q 'heard:' && fail "the missing file was marked heard"

# A second start: every document is there and every row is heard; the pass finds the cached
# documents and hears nothing again.
cp "$log" "$artefacts/first-run.log"
"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
  --wait-for "hear pass: 0 listened, 0 from the cache, in " --settle 1 \
  --close-with "$wmclose" JORV_WINDOW=1280x800 JORV_NO_WELCOME=1 >"$tmp/out2" 2>&1
status=$?
cat "$tmp/out2"
[ $status -eq 0 ] || fail "second run: runner exited $status"
has "maps: 2 samples want a map, 1 already made, 1 to make$"
[ "$(count "hear pass: tags.csv copied")" = "1" ] || fail "the backup was made twice"
echo "PASS"
