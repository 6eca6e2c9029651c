#!/usr/bin/env bash
# End-to-end proof of the samples browser in the real program: under Xvfb and a dummy JACK
# server, with a private HOME and a generated pack of a few hundred WAVs in nested folders.
#
#   samples-e2e.sh PROGRAM ARTEFACTS WMCLOSE ONSETS
#     The view opens with Control+L (JORV_SHORTCUT); the pack is added through "+ ADD PACK"
#     and the folder chooser (xdotool); it is tagged from its names (no AI key), merged,
#     saved to "tags.csv" and its folders show in the tree (screenshot). The keyboard then
#     arrows through the list auditioning every row on the way, the long drones among them,
#     while the program's resident memory is sampled: it must stay bounded. Last a bass loop
#     (660 Hz in A minor) is dragged with the mouse onto strip 1 and started while the
#     transport runs (JORV_AUTOPLAY) and the master is recorded (JORV_BOUNCE): the loop,
#     seated into the bar's C minor, is heard in the recording. The MAP view is shown last.
#
# Screenshots, logs, the memory samples and the recording are kept in ARTEFACTS. Exit 0 pass,
# 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" onsets="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home samples
out="$home/out"
pack="$home/Sample Packs/Pack"
mkdir -p "$out"
python3 "$here/make-pack.py" "$pack" 120 || fail "could not make the pack"
files="$(find "$pack" -name '*.wav' | wc -l)"

# The steps the mouse and keyboard take once the window is up (run by run-app.sh).
cat >"$tmp/steps.sh" <<STEPS
set -u
say() { echo "steps: \$*" >>"$tmp/steps.log"; }
waitlog() { # REGEX SECONDS
  for _ in \$(seq \$((\$2 * 10))); do grep -Eq -- "\$1" "$log" && return 0; sleep 0.1; done
  say "no log line /\$1/"; return 1
}
rss() { awk '/^VmRSS/ { print \$2 }' /proc/\$JORV_E2E_PID/status; }
# The first window of the title can be replaced while the program starts: the one on screen
# once the view has opened is the one.
waitlog 'samples: open' 30 || exit 1
wx="" wy=""
for _ in \$(seq 20); do
  win=\$(xdotool search --onlyvisible --name '^Jorv Studio\$' | head -n 1)
  if [ -n "\$win" ] && geometry=\$(xdotool getwindowgeometry --shell \$win 2>/dev/null); then
    eval "\$geometry"; wx=\$X wy=\$Y; break
  fi
  sleep 0.5
done
[ -n "\$wx" ] || { say "no window"; exit 1; }
say "rss at open \$(rss) kB"
# "+ ADD PACK", then the chooser: the pack's path typed into its file box, Return to go into
# the folder, and Open.
xdotool mousemove \$((wx + 352)) \$((wy + 87)) click 1
box=\$(xdotool search --sync --onlyvisible --name '^Add a sample pack\$' | head -n 1)
[ -n "\$box" ] || { say "no chooser"; exit 1; }
sleep 0.5
eval \$(xdotool getwindowgeometry --shell \$box)
xdotool windowfocus --sync \$box
xdotool mousemove \$((X + WIDTH / 2)) \$((Y + HEIGHT - 64)) click 1
xdotool type --delay 5 "$pack"
xdotool key Return
sleep 0.5
xdotool mousemove \$((X + WIDTH - 57)) \$((Y + HEIGHT - 25)) click 1
waitlog 'samples: pack kinds ' 60 || exit 1
sleep 1
import -window root "$artefacts/pack-added.png"
say "rss after the pack \$(rss) kB"
# A bass loop (the first row: the list ranks the 124 BPM A minor loops first) dragged by
# the mouse onto strip 1's body, while the players run and the master is recorded.
xdotool mousemove \$((wx + 120)) \$((wy + 339))
xdotool mousedown 1
for step in \$(seq 1 25); do
  xdotool mousemove \$((wx + 120 + step * 20)) \$((wy + 339 - step * 7)); sleep 0.03
done
sleep 0.3
xdotool mouseup 1
waitlog 'Bass Loop 01 124 Am' 10 || exit 1
sleep 0.5
# The strip's play pill starts the player on the next bar (the transport runs).
xdotool mousemove \$((wx + 792)) \$((wy + 223)) click 1
sleep 1
import -window root "$artefacts/dropped.png"
# The keyboard: the view shut and opened again with Control+L takes the focus; then down and
# space for every row, fast, while the resident memory is sampled.
# On a loaded machine the focus can settle late and a key be swallowed: Control+L is pressed
# again until the log shows the view shut, then until it shows it open again.
lines() { grep -Ec -- "\$1" "$log"; }
toggle() { # REGEX COUNT: Control+L until COUNT lines match
  for _ in \$(seq 8); do
    timeout 5 xdotool search --onlyvisible --name '^Jorv Studio\$' windowfocus --sync >/dev/null 2>&1
    xdotool key shift
    sleep 0.2
    xdotool key ctrl+l
    for _ in \$(seq 30); do [ "\$(lines "\$1")" -ge "\$2" ] && return 0; sleep 0.1; done
  done
  say "no log line /\$1/ after Control+L"; return 1
}
opened=\$(lines 'samples: open ')
toggle 'samples: shut\$' 1 || exit 1
toggle 'samples: open ' \$((opened + 1)) || exit 1
sleep 0.5
peak=0
for i in \$(seq 1 $files); do
  xdotool key --delay 15 Down space
  if [ \$((i % 10)) -eq 0 ]; then
    r=\$(rss); echo "\$i \$r" >>"$artefacts/rss.txt"
    [ "\$r" -gt "\$peak" ] && peak=\$r
  fi
done
sleep 2
say "rss peak while arrowing \$peak kB, after \$(rss) kB"
import -window root "$artefacts/arrowed.png"
# The MAP view: the pack's samples placed by the traits the pass measured.
xdotool mousemove \$((wx + 134)) \$((wy + 87)) click 1
sleep 1
import -window root "$artefacts/map.png"
STEPS

"$here/run-app.sh" --program "$program" --home "$home" --timeout 150 \
  --wait-for "bounce: saved master\.wav$" --screenshot "$artefacts/samples.png" \
  --when-started "bash $tmp/steps.sh" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
  JORV_SHORTCUT=ctrll JORV_SHORTCUT_DELAY=2500 JORV_AUTOPLAY=1 JORV_BOUNCE="50:$out/master.wav" \
  JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
cat "$tmp/steps.log" 2>/dev/null | tee "$artefacts/steps.log"
cp "$log" "$artefacts/samples.log" 2>/dev/null
echo "files: $files"
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
cp "$out/master.wav" "$artefacts/" 2>/dev/null
cp "$support/tags.csv" "$support/library-folders.txt" "$artefacts/" 2>/dev/null
dot=$'\xc2\xb7'

# The pack: added, tagged from its names, saved, listed as a library folder.
has "samples: open $dot samples "
has "samples: shut$"
# Opened again after the pack: the list shows the pack's folder, every file a row.
has "samples: open $dot .*\| folder Pack \| $files of $files rows \|"
has "samples: add pack $pack$"
has "samples: pack tagged Pack $dot $files rows $dot 0 by a model$"
has "samples: pack kinds [0-9]+ of [0-9]+$"
has "traits pass: measured [0-9]+ of [0-9]+$"
rows="$(grep -c "$pack/" "$support/tags.csv")"
[ "$rows" -eq "$files" ] || fail "tags.csv holds $rows rows of the pack's $files files"
tr -d '\r' <"$support/library-folders.txt" | grep -qx "$pack" || fail "the pack is not a library folder"

# The keyboard auditioned rows while arrowing; the memory stayed bounded.
heard="$(count "samples: audition [^c]")"
echo "auditions heard: $heard"
[ "$heard" -ge 5 ] || fail "only $heard auditions were heard while arrowing"
before="$(grep -Eo 'rss after the pack [0-9]+' "$tmp/steps.log" | grep -Eo '[0-9]+$')"
peak="$(grep -Eo 'rss peak while arrowing [0-9]+' "$tmp/steps.log" | grep -Eo '[0-9]+$')"
[ -n "$before" ] && [ -n "$peak" ] || fail "the memory was not sampled"
grown=$(( (peak - before) / 1024 ))
echo "resident memory grew by $grown MiB while arrowing through $files rows"
[ "$grown" -lt 400 ] || fail "resident memory grew by $grown MiB while arrowing"

# The dragged bass loop: loaded on strip 1 and heard in the master recording.
has "load strip 1: Bass Loop 01 124 Am\.wav "
has "bounce: saved master\.wav$"
last_is "quit: device closed, shutdown complete"
# The loop (660 Hz, A minor) is seated 3 semitones up into the bar's C minor: 785 Hz. It pulses
# on every beat without falling silent, so its first onset is where it began to play: after
# the drop (the recording starts 3 s into the run) and not in the first second.
"$onsets" "$out/master.wav" 785 >"$tmp/onsets" || { cat "$tmp/onsets"; fail "the dragged loop is not heard"; }
tee "$artefacts/onsets.txt" <"$tmp/onsets"
onset="$(cut -d' ' -f2 <"$tmp/onsets")"
[ "$onset" -gt 48000 ] || fail "the loop sounds from the start of the recording, before it was dropped"
echo "PASS"
