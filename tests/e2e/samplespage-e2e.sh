#!/usr/bin/env bash
# End-to-end proof of the settings window's SAMPLES page in the real program: under Xvfb and
# a dummy JACK server, with a private HOME holding a generated library of 36 WAVs in three
# folders and its "tags.csv", driven by the start-up hooks.
#
#   samplespage-e2e.sh PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     First run: the SAMPLES tab opens (JORV_SETTINGS=10) on the whole library; the library
#     file as the program keeps it is the baseline (screenshot).
#     Second run: the page is filtered by a genre chip (JORV_VIEW_TAG=genre:techno, the bass
#     folder's twelve rows), sorted by BPM descending (JORV_SORT=bpm:desc) and the BPM cell of
#     the first row typed in (JORV_EDIT_CELL=0:bpm=100), while a loop plays and the master is
#     recorded (JORV_BOUNCE). "tags.csv" must differ from the baseline in exactly that row's
#     BPM, now the user's: the fastest techno row, which only the filter and the sort make the
#     first. The recording must carry the loop.
#
# Screenshots, logs, the two library files and the recording are kept in ARTEFACTS. Exit 0
# pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" wavcheck="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home samplespage
pack="$home/Samples/Pack"
out="$home/out"
mkdir -p "$out" "$home/loops"
python3 "$here/make-tone.py" "$home/loops/Loop.wav" 2.0 48000 330 || fail "could not make the loop"

# The library: twelve kicks (house, 124), twelve bass loops (techno, 121-132 BPM, the fastest
# last on disk and in the file), twelve keys loops (house, 120); every field settled and written
# as the program writes it, so that nothing the program guesses at start changes a row.
python3 - "$pack" "$support/tags.csv" <<'PY' || fail "could not make the library"
import array, math, os, sys, wave
pack, csv = sys.argv[1], sys.argv[2]
header = ("name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,"
          "path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,"
          "distorted_conf,seconds,play_as")
rows = []
def wav(path, hz, seconds):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    n = int(48000 * seconds)
    data = array.array("h", (int(8000 * math.sin(2 * math.pi * hz * i / 48000) * (1 - i / n)) for i in range(n)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000); w.writeframes(data.tobytes())
for folder, name, kind, instrument, genre, style, bpms in (
        ("Drums", "Kick", "OneShot", "kick", "house", "punchy", [124] * 12),
        ("Bass", "Bass Loop", "Loop", "bass", "techno", "dark", list(range(121, 133))),
        ("Keys", "Keys Loop", "Loop", "keys/piano", "house", "warm", [120] * 12)):
    for i, bpm in enumerate(bpms):
        path = f"{pack}/{folder}/{name} {i + 1:02d}.wav"
        wav(path, 110 + 20 * i, 0.5)
        rows.append(",".join([
            os.path.basename(path), kind, "0.95", "A", "minor", "0.95", str(bpm), "0.95", instrument, "0.95", genre,
            "0.95", path, "Mono", style, "0.95", "", "", "kind:ai bpm:ai root:ai scale:ai instrument:ai genre:ai style:ai voicing:ai",
            "", "", "", "", "", "0.50", ""]))
with open(csv, "w", newline="") as f:
    f.write(header + "\n" + "\n".join(rows) + "\n")
PY
printf '%s\r\n' "$pack/Drums" "$pack/Bass" "$pack/Keys" >"$support/library-folders.txt"

quiet=(JORV_HEAR_PASS=off JORV_TRACK_PASS=off JORV_TRAITS_PASS=off JORV_NO_WELCOME=1 JORV_WINDOW=1280x800)
# For --before-close: raises the settings window (made while the main window was built, so
# under it), keeps the screen as FILE, takes the window off the screen, then answers the quit
# question with "Don't save".
cat >"$tmp/raise-settings.sh" <<SH
w=\$(xdotool search --name ' settings\$' 2>/dev/null | head -n 1)
[ -n "\$w" ] && xdotool windowraise "\$w"
sleep 0.8
import -window root "\$1"
# The settings window floats over the middle of the screen, where the question shows.
[ -n "\$w" ] && xdotool windowunmap "\$w"
echo "settings window: \${w:-none}" >>"$artefacts/closing.txt"
bash '$tmp/dont-save.sh'
SH
printf '%s\n' "$dont_save" >"$tmp/dont-save.sh"

# ---- First run: the page opens on the whole library ----
"$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
  --wait-for "settings: window shown on tab SAMPLES$" --screenshot "$artefacts/first-main-window.png" \
  --close-with "$wmclose" --before-close "bash '$tmp/raise-settings.sh' '$artefacts/samples-whole-library.png' &" \
  --artefacts "$artefacts/first-run" JORV_SETTINGS=10 "${quiet[@]}" >"$tmp/out1" 2>&1
status=$?
cat "$tmp/out1"
cp "$log" "$artefacts/first-run.log"
[ $status -eq 0 ] || fail "first run: runner exited $status"
has "library: 36 rows, 0 with no loop/one-shot answer$"
cp "$support/tags.csv" "$artefacts/tags-before.csv" || fail "no tags.csv after the first run"

# ---- Second run: chip, sort, edit, with the master recorded ----
: >"$log"
"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
  --wait-for "bounce: saved master\.wav$" --screenshot "$artefacts/second-main-window.png" \
  --close-with "$wmclose" --before-close "bash '$tmp/raise-settings.sh' '$artefacts/samples-filtered-sorted-edited.png' &" \
  --artefacts "$artefacts/second-run" JORV_SETTINGS=10 JORV_VIEW_TAG="genre: techno" JORV_SORT="bpm:desc" \
  JORV_EDIT_CELL="0:bpm= 100" JORV_LOAD="$home/loops/Loop.wav" JORV_AUTOPLAY=1 JORV_BOUNCE="6:$out/master.wav" \
  "${quiet[@]}" >"$tmp/out2" 2>&1
status=$?
cat "$tmp/out2"
cp "$log" "$artefacts/second-run.log"
cp "$support/tags.csv" "$artefacts/tags-after.csv" 2>/dev/null
[ $status -eq 0 ] || fail "second run: runner exited $status"
has "settings: window shown on tab SAMPLES$"
has "bounce: saved master\.wav$"

# Exactly one field of one row changed: the BPM of the fastest techno row, now the user's.
python3 - "$artefacts/tags-before.csv" "$artefacts/tags-after.csv" "$pack/Bass/Bass Loop 12.wav" <<'PY' \
  | tee "$artefacts/tags-diff.txt" || fail "tags.csv does not hold the one edit"
import csv, sys
before = {r["path"]: r for r in csv.DictReader(open(sys.argv[1], newline=""))}
after = {r["path"]: r for r in csv.DictReader(open(sys.argv[2], newline=""))}
target = sys.argv[3]
assert before.keys() == after.keys(), "rows came or went"
changed = {(p, k): (before[p][k], after[p][k]) for p in before for k in before[p] if before[p][k] != after[p][k]}
for (p, k), (old, new) in sorted(changed.items()):
    print(f"{p}: {k} {old!r} -> {new!r}")
keys = {k for (p, k) in changed}
assert {p for (p, k) in changed} == {target}, "another row changed"
assert after[target]["bpm"] == "100" and after[target]["bpm_conf"] == "1.00", "the BPM is not the typed one"
assert "bpm:user" in after[target]["sources"].split(), "the BPM is not marked as the user's"
assert keys <= {"bpm", "bpm_conf", "sources"}, f"more than the BPM changed: {keys}"
old_sources = set(before[target]["sources"].split()) - {"bpm:ai"}
assert old_sources == set(after[target]["sources"].split()) - {"bpm:user"}, "another field's source changed"
print("one edit: the BPM of", target)
PY
"$wavcheck" "$out/master.wav" 2 24 48000 0 0 | tee "$artefacts/wavcheck.txt" || fail "the master recording"
cp "$out/master.wav" "$artefacts/"
[ -s "$artefacts/samples-filtered-sorted-edited.png" ] || fail "no screenshot of the SAMPLES page"
echo "PASS: samples page filtered by a chip, sorted, one cell edited into tags.csv"
