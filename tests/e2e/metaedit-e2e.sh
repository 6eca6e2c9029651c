#!/usr/bin/env bash
# End-to-end proof of the sample metadata editor in the real program: under Xvfb and a dummy
# JACK server, with a private HOME whose library ("tags.csv") lists one bass loop with values
# the editor's controls show differently or not at all (a root spelt "Bb", the mode
# "dorian", AI guesses at low confidence).
#
#   metaedit-e2e.sh PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     The loop is loaded on strip 1 (JORV_LOAD) and plays (JORV_AUTOPLAY) while the master is
#     recorded (JORV_BOUNCE); the editor opens on its row through the start-up hook
#     (JORV_META_EDIT). Synthesised input (xdotool) types a new tempo into BPM and presses OK.
#     The stored row must then differ from the one written before only in its tempo, which is
#     the user's; every other value, source and confidence is as it was. The dialog is kept
#     as a screenshot, the master recording must carry the loop.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" wavcheck="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home metaedit
out="$home/out"
lib="$home/Samples"
mkdir -p "$out" "$lib"
loop="$lib/bass loop.wav"
python3 "$here/make-tone.py" "$loop" 4 48000 110 || fail "could not make the loop"

header="name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as"
{
  printf '%s\r\n' "$header"
  printf 'bass loop.wav,Loop,0.90,Bb,dorian,0.60,120,0.80,bass,0.90,house,0.60,%s,,dark warm,0.50,,,kind:filename bpm:filename root:ai scale:ai instrument:filename genre:ai style:ai,,,,,,,\r\n' "$loop"
} >"$support/tags.csv"
cp "$support/tags.csv" "$tmp/tags.before.csv"

# Beside the program: once the editor is open, click into BPM, replace its text, keep the
# screen, press OK. The dialog has no frame on the bare display: its geometry is its content.
drive="$drive_common"'
waitfor "sample tags: editing bass loop\.wav$" 300 || exit 1
dialog=""
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --name "^Sample metadata\$" 2>/dev/null | head -n 1)
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || { echo "no dialog" >&2; exit 1; }
sleep 1
eval $(xdotool getwindowgeometry --shell "$dialog")
echo "dialog at $X,$Y ${WIDTH}x$HEIGHT" >&2
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool mousemove $((X + 50)) $((Y + 60)) sleep 0.2 click 1
sleep 0.3
xdotool key ctrl+a BackSpace
xdotool type --delay 80 "128"
sleep 0.5
import -window root "'"$artefacts/editor.png"'"
xdotool mousemove $((X + WIDTH - 16 - 45)) $((Y + HEIGHT - 38 + 12)) sleep 0.2 click 1
'

"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
  --wait-for "bounce: saved metaedit\.wav$" --when-started "$drive" --screenshot "$artefacts/end.png" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
  JORV_LOAD="$loop" JORV_META_EDIT=0 JORV_AUTOPLAY=1 JORV_BOUNCE="12:$out/metaedit.wav" \
  JORV_HEAR_PASS=off JORV_TRAITS_PASS=off JORV_TRACK_PASS=off \
  JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out1" 2>&1
status=$?
cat "$tmp/out1"
cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
cp "$support/tags.csv" "$artefacts/tags.csv" 2>/dev/null
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out1" || fail "the program did not end with status 0"
[ -s "$artefacts/editor.png" ] || fail "no screenshot of the editor"
has "load strip 1: bass loop\.wav "
has "sample tags: editing bass loop\.wav$"
has "sample tags: bass loop\.wav set by hand: bpm$"

python3 - "$tmp/tags.before.csv" "$support/tags.csv" "$loop" <<'PY' || fail "the stored row"
import csv, sys
def row(path, loop):
    with open(path, newline="", encoding="utf-8") as f:
        rows = [r for r in csv.DictReader(f) if r["path"] == loop]
    assert len(rows) == 1, f"{path}: {len(rows)} rows for the loop"
    return rows[0]
before, after = row(sys.argv[1], sys.argv[3]), row(sys.argv[2], sys.argv[3])
src = lambda r: dict(s.split(":", 1) for s in r["sources"].split())
changed = sorted(k for k in before if k != "sources" and before[k] != after.get(k))
print("changed columns:", changed)
print("sources before:", src(before), "after:", src(after))
ok = changed == ["bpm", "bpm_conf"] and after["bpm"] == "128" and float(after["bpm_conf"]) == 1.0
sb, sa = src(before), src(after)
ok = ok and sa.get("bpm") == "user" and {k: v for k, v in sa.items() if k != "bpm"} == {k: v for k, v in sb.items() if k != "bpm"}
ok = ok and after["root"] == "Bb" and after["scale"] == "dorian"
sys.exit(0 if ok else 1)
PY

seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
cp "$out/metaedit.wav" "$artefacts/" 2>/dev/null
"$wavcheck" "$out/metaedit.wav" 2 24 48000 "$seconds" 0 || fail "the master recording"
last_is "quit: device closed, shutdown complete"
echo "PASS"
