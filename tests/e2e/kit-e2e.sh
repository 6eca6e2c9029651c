#!/usr/bin/env bash
# End-to-end proof of kits on players in the real program: under Xvfb and a dummy JACK server,
# with a private HOME, driven by the scripted kit hooks.
#
#   kit-e2e.sh PROGRAM ARTEFACTS WMCLOSE WAVCHECK ONSETS
#     First run: strip 1's KIT button is clicked (JORV_KIT; the library is empty, so the kit
#     starts empty), its player gets the demonstration kit part (JORV_CARD_NOTES), a generated
#     2500 Hz hit is dropped on its kick pad (JORV_KIT_DROP), the kit is saved as "OLD KIT"
#     (JORV_KIT_SAVE), a pad is muted and driven (JORV_KIT_PAD), the kit face's layout is
#     logged (JORV_KIT_GEOM) and the project is saved (JORV_KIT_PROJECT). Second run: that
#     project is opened (JORV_OPEN) and plays (JORV_AUTOPLAY); the stored "ACID KIT", whose
#     kick and snare are 1000 Hz and 4000 Hz hits, is put on strip 1 (JORV_KIT_OPEN) while the
#     master is recorded (JORV_BOUNCE): both pads are heard, the snare a beat after the kick.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" wavcheck="$4" onsets="$5"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home kit
out="$home/out"
mkdir -p "$support/drum-kits" "$out" "$home/hits"
python3 "$here/make-tone.py" "$home/hits/old.wav" 0.12 48000 2500 || fail "could not make the first hit"
python3 "$here/make-tone.py" "$home/hits/Acid Kick.wav" 0.12 48000 1000 || fail "could not make the kick"
python3 "$here/make-tone.py" "$home/hits/Acid Snare.wav" 0.12 48000 4000 || fail "could not make the snare"
printf 'jorvkit 1\nname ACID KIT\npad 1 1.000 %s\npad 2 1.000 %s\nkey KICK\n' \
  "$home/hits/Acid Kick.wav" "$home/hits/Acid Snare.wav" >"$support/drum-kits/ACID KIT.jorvkit"

# ---- First run: a kit built by hand, saved, measured and kept in a project ----
"$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
  --wait-for "hook: kit project saved kit\.jorv$" --screenshot "$artefacts/kit-face.png" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/first-run" \
  JORV_KIT=0 JORV_CARD_NOTES=0:kit JORV_KIT_DROP="0:0.1:0.9:$home/hits/old.wav" \
  JORV_KIT_SAVE="0:old kit:3500" JORV_KIT_PAD="0:3:m@3300,0:1:drv=0.25@3300" JORV_KIT_GEOM=3400 \
  JORV_KIT_PROJECT="$out/kit.jorv@3700" JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out1" 2>&1
status=$?
cat "$tmp/out1"
[ $status -eq 0 ] || fail "first run: runner exited $status"
grep -qx 'exit: 0' "$tmp/out1" || fail "first run: the program did not end with status 0"
cp "$log" "$artefacts/first-run.log"
has "hook: kit drop at [0-9]+,[0-9]+ on strip 0: .*/old\.wav$"
has "kit: player 1 drop on pad 1 \(old\.wav\) — NEW KIT, 1 of 8 pads$"
has "kit: player 1 saved OLD KIT -> .*/drum-kits/OLD KIT\.jorvkit$"
has "hook: kit pad 3 m on strip 0$"
has "hook: kit pad 1 drv=0\.25 on strip 0$"
has "kit geom: strip 1 face [0-9]+x[0-9]+ (PAD|LINE|LEVELS) pad -?[0-9]+x-?[0-9]+ \| 1:"
last_is "quit: device closed, shutdown complete"
kitfile="$support/drum-kits/OLD KIT.jorvkit"
[ -f "$kitfile" ] || fail "no kit file was written"
cp "$kitfile" "$artefacts/"
grep -qx "pad 1 1.000 $home/hits/old.wav" "$kitfile" || fail "the kit file lacks the dropped kick"
grep -qx "drive 1 0.250" "$kitfile" || fail "the kit file lacks the kick's drive"
cp "$out/kit.jorv" "$artefacts/" 2>/dev/null
python3 - "$out/kit.jorv" "$home/hits/old.wav" <<'PY' || fail "the saved project does not hold the kit"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
player = project["players"][0]
kit = player.get("kit", {})
print("player 1 mode", player.get("playMode"), "kit", kit.get("name"), kit.get("paths", [])[:2])
sys.exit(0 if player.get("playMode") == 4 and kit.get("name") == "OLD KIT" and kit.get("paths", [""])[0] == sys.argv[2] else 1)
PY

# ---- Second run: the project plays, a stored kit is put on the player and heard ----
: >"$log"
"$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
  --wait-for "bounce: saved kit\.wav$" --screenshot "$artefacts/kit-playing.png" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/second-run" \
  JORV_OPEN="$out/kit.jorv" JORV_AUTOPLAY=1 JORV_KIT_OPEN="0:ACID KIT" JORV_KIT_GEOM=2500 \
  JORV_BOUNCE="7:$out/kit.wav" JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out2" 2>&1
status=$?
cat "$tmp/out2"
[ $status -eq 0 ] || fail "second run: runner exited $status"
grep -qx 'exit: 0' "$tmp/out2" || fail "second run: the program did not end with status 0"
cp "$log" "$artefacts/second-run.log"
cp "$out/kit.wav" "$artefacts/" 2>/dev/null
has "kit: player 1 opened — OLD KIT, 1 of 8 pads$"
has "kit: player 1 kit ACID KIT \(yours\) — ACID KIT, 2 of 8 pads$"
has "kit geom: strip 1 face "
has "bounce: recording$"
last_is "quit: device closed, shutdown complete"
seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
"$wavcheck" "$out/kit.wav" 2 24 48000 "$seconds" 0 || fail "the master recording"
"$onsets" --every "$out/kit.wav" 1000 4000 >"$tmp/onsets" || { cat "$tmp/onsets"; fail "a pad of the stored kit is never heard"; }
cat "$tmp/onsets" | tee "$artefacts/onsets.txt"
python3 - "$tmp/onsets" <<'PY' || fail "the stored kit's pads do not play its part"
import sys
rows = {line.split()[0]: [int(v) for v in line.split()[1:]] for line in open(sys.argv[1])}
kicks, snares = rows["1000"], rows["4000"]
beat = 48000 * 60 / 124
print(f"{len(kicks)} kicks, {len(snares)} snares; a beat is {beat:.1f} frames")
# The part has a kick on beat 1 and a snare on beat 2 of every bar.
pairs = [s - k for k in kicks for s in snares if 0 < s - k < 1.5 * beat]
print("snare after kick:", pairs)
ok = len(kicks) >= 2 and len(snares) >= 2 and any(abs(d - beat) <= 512 for d in pairs)
sys.exit(0 if ok else 1)
PY
echo "PASS"
