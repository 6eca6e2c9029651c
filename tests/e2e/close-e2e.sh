#!/usr/bin/env bash
# End-to-end proof that closing the main window always ends the program, or asks "Save the
# current project first?", whatever the program is doing: the real program under Xvfb and a
# dummy JACK server, with a private HOME, asked to close the way a window manager does.
#
#   close-e2e.sh passes PROGRAM ARTEFACTS WMCLOSE
#     A library of loops, one-shots, sounds of no known kind and a long song, none of them
#     looked at yet, and a long loop on player 1 made the master: the kind, traits, hearing,
#     master-listening and track passes all have work when the window shows. The window is
#     closed at moments from at once to eight seconds after it shows, one run each; the loss
#     question is answered "Don't save", and each time the program has ended within the bound
#     after the close request, in order (the log's last line), with nothing left running.
#   close-e2e.sh boxes PROGRAM ARTEFACTS WMCLOSE
#     Runs whose start-up hooks show something over the window (the passes at work beneath):
#     the offer of a crashed run's backup, the first-run guide, the settings window, a
#     sample's metadata editor, a strip's instrument menu and a scene cell's menu, and a run
#     that records the master. In each the window is closed several times while these come
#     and go: every close brings the loss question within the bound (closing the box, which
#     cancels, keeps the program), and the last one, answered "Don't save", ends it within
#     the bound. A last run closes the window while another command's loss question (RESTORE
#     on the offer) is up: the quit waits for it and the program still ends.
#
# After every run nothing is lost: the library's "tags.csv" holds all its rows, with the kinds
# the kind pass settled before the close, no half-written file is left, and the sounds are
# unchanged.
#
# Logs and the runs' times are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home close
# Seconds from a close request to the loss question on screen, and from the answer (or a
# close that asks nothing) to the program's end.
bound=10

# The sounds live outside HOME: every run starts from the same HOME, so every pass finds its
# work again.
sounds="$tmp/sounds"
mkdir -p "$sounds"
tone() { python3 "$here/make-tone.py" "$sounds/$1" "$2" "${3:-48000}" "${4:-220}" || fail "could not make $1"; }
for n in 1 2 3 4 5 6; do tone "bass loop $n 120bpm A.wav" 8 48000 $((110 * n)); done
tone "drum loop.wav" 4 48000 80
tone "fx riser.wav" 2
for n in 1 2 3; do tone "take $n.wav" 3 44100 $((300 + 50 * n)); done
tone "lead loop 120bpm C.wav" 30 48000 262
# A song of five minutes: the track pass decodes and analyses it.
sox -n -r 44100 -c 2 -b 16 "$sounds/A Long Song.wav" synth 300 sine 196 tremolo 2 60 || fail "could not make the song"
(cd "$sounds" && md5sum -- *.wav) >"$tmp/sounds.md5" || fail "could not sum the sounds"

header="name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as"
row() { # name kind bpm instrument
  local sources="kind:filename instrument:filename" conf=0.90
  [ -n "$2" ] || { sources="instrument:filename" conf=0.00; }
  printf '%s,%s,%s,,,0.00,%s,%s,%s,0.90,,0.00,%s,,,0.00,,,%s,,,,,,,\r\n' \
    "$1" "$2" "$conf" "$3" "$([ -n "$3" ] && echo 0.80 || echo 0.00)" "$4" "$sounds/$1" "$sources"
}
template="$tmp/template"
mkdir -p "$template/.config/Jorv Studio"
{
  printf '%s\r\n' "$header"
  for n in 1 2 3 4 5 6; do row "bass loop $n 120bpm A.wav" Loop 120 bass; done
  row "drum loop.wav" Loop "" drum-loops
  row "fx riser.wav" OneShot "" fx
  for n in 1 2 3; do row "take $n.wav" "" "" leads; done
  row "lead loop 120bpm C.wav" Loop 120 leads
} >"$template/.config/Jorv Studio/tags.csv"

# Answers the quit question whenever it shows, for as long as the program runs,
# noting in the commands log when it saw the question and when it had answered.
printf '%s\n' "$dont_save" >"$tmp/dont-save.sh"
answer="(while kill -0 \"\$JORV_E2E_PID\" 2>/dev/null; do
  if xdotool search --onlyvisible --name '$quit_question' >/dev/null 2>&1; then
    echo \"\$(date +%T.%N | cut -c1-12) answerer: the question is up\"
    bash '$tmp/dont-save.sh'
    echo \"\$(date +%T.%N | cut -c1-12) answerer: answered\"
  fi
  sleep 0.2
done) &"

# The seconds from a line of a commands log holding FROM (the first one, or with "latest"
# the last one before TO) to the first line after it holding TO; the lines start with
# HH:MM:SS.mmm stamps, times of day. A stamp far below the one before it passed midnight.
# One a hair below it was taken first by another writer of the log and written second (the
# answerer saw a question already up as the close was asked): no time passed.
between() { # LOG FROM TO [latest]
  awk -v a="$2" -v b="$3" -v latest="${4:-}" '
    function secs(t,  p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    to == "" && index($0, a) && (from == "" || latest != "") { from = secs($1); next }
    to == "" && from != "" && index($0, b) { to = secs($1) }
    END {
      if (from == "" || to == "") exit 1
      d = to - from
      if (d < -43200) d += 86400
      else if (d < 0) d = 0
      printf "%.1f\n", d
    }' "$1"
}
within() { awk -v t="$1" -v b="$bound" 'BEGIN { exit !(t <= b) }'; }
# The times the runs are checked by hold across midnight and across two writers' stamps.
printf '%s\n' '23:59:59.900 run-app: asking the main window to close' '00:00:01.400 answerer: the question is up' \
  >"$tmp/stamps-midnight.log"
printf '%s\n' '12:00:00.125 run-app: asking the main window to close' '12:00:00.120 answerer: the question is up' \
  >"$tmp/stamps-writers.log"
[ "$(between "$tmp/stamps-midnight.log" "asking the main window to close" "the question is up")" = 1.5 ] \
  || fail "a time across midnight is not measured as it passed"
[ "$(between "$tmp/stamps-writers.log" "asking the main window to close" "the question is up")" = 0.0 ] \
  || fail "a stamp written after one taken later is measured as a day"

# Nothing the run had is lost: "tags.csv" still holds every row of the library, each once,
# with no half-written file left beside it; the kinds the kind pass settled before the close
# (its log line comes after it has saved them) are in it; the sounds are as they were. NAME
kept() {
  local tags="$support/tags.csv" name kind
  [ -f "$tags" ] || fail "$1: tags.csv is gone"
  if ls "$support"/*.writing >/dev/null 2>&1; then
    fail "$1: a half-written file was left: $(ls "$support"/*.writing)"
  fi
  [ "$(tail -n +2 "$tags" | grep -c .)" -eq 12 ] || { cat "$tags"; fail "$1: tags.csv does not hold its 12 rows"; }
  while IFS=, read -r name _; do
    [ "$(grep -cF -- "$sounds/$name" "$tags")" -eq 1 ] || { cat "$tags"; fail "$1: the row of $name is not in tags.csv once"; }
  done < <(tail -n +2 "$template/.config/Jorv Studio/tags.csv")
  if grep -Eq -- "${stamp}kind pass: looked at [0-9]+ files the name could not call, settled [1-9]" "$log"; then
    for n in 1 2 3; do
      kind="$(awk -F, -v n="take $n.wav" '$1 == n || $1 == "\"" n "\"" { print $2 }' "$tags")"
      [ -n "${kind//[$'\r\"']/}" ] || { cat "$tags"; fail "$1: the kind settled for take $n.wav before the close was lost"; }
    done
  fi
  (cd "$sounds" && md5sum --quiet -c "$tmp/sounds.md5") || fail "$1: a sound was changed"
}

# One run: HOME fresh from the template, DRIVE run once the window shows, then the answerer
# started and the window closed by run-app, then the end checked. NAME DRIVE [NAME=VALUE ...]
run_once() {
  local name="$1" drive="$2" status took
  shift 2
  rm -rf "$home"
  cp -a "$template" "$home"
  [ -n "${prepare:-}" ] && eval "$prepare"
  "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
    --before-close "$drive || exit 1
$answer" --close-with "$wmclose" --artefacts "$artefacts/$name" \
    JORV_WINDOW=1280x800 JORV_AUTOSAVE_SECS=1 "$@" >"$tmp/$name.out" 2>&1
  status=$?
  if [ $status -ne 0 ]; then
    cat "$tmp/$name.out"
    fail "$name: runner exited $status"
  fi
  grep -qx 'exit: 0' "$tmp/$name.out" || { cat "$tmp/$name.out"; fail "$name: the program did not end with status 0"; }
  last_is "quit: device closed, shutdown complete"
  local commands="$artefacts/$name/commands.log" asked ended
  asked="$(between "$commands" "asking the main window to close" "answerer: the question is up")" \
    || fail "$name: the close brought no loss question"
  ended="$(between "$commands" "answerer: answered" "the program ended" latest)" \
    || ended="$(between "$commands" "asking the main window to close" "the program ended")" \
    || fail "$name: no times in the commands log"
  echo "$name: the question ${asked} s after the close request, the end ${ended} s after the answer" \
    | tee -a "$artefacts/times.txt"
  within "$asked" || fail "$name: the loss question took ${asked} s to show (bound ${bound} s)"
  within "$ended" || fail "$name: the program took ${ended} s to end after the answer (bound ${bound} s)"
  kept "$name"
}

case "$mode" in
  passes)
    # The moments, in seconds after the window shows.
    for moment in 0 0.3 0.7 1 1.5 2 3 4 5 6 8; do
      run_once "passes-at-$moment" "sleep $moment" \
        JORV_LOAD="$sounds/lead loop 120bpm C.wav" JORV_MASTER=0 JORV_NO_WELCOME=1 JORV_TRACK_THREADS=1
    done
    ;;

  boxes)
    # The drives of these runs begin once the window shows. close_at MS asks the window to
    # close MS milliseconds after that, expects the loss question within the bound and closes
    # the box as a window manager's close button would (the question's cancel).
    closes='start=$(( $(date +%s%N) / 1000000 ))
now() { echo $(( $(date +%s%N) / 1000000 )); }
close_at() {
  local box="" asked
  while [ $(( $(now) - start )) -lt "$1" ]; do sleep 0.05; done
  shown=$(for w in $(xdotool search --onlyvisible --name "." 2>/dev/null); do xdotool getwindowname "$w" 2>/dev/null; done | sort | tr "\n" "|")
  seen="${seen:-}|$shown"
  asked=$(now)
  '"'$wmclose'"' "Jorv Studio" >/dev/null || { echo "no main window to close at $1 ms" >&2; return 1; }
  while [ $(( $(now) - asked )) -lt '"$((bound * 1000))"' ]; do
    box=$(xdotool search --onlyvisible --name "^Save the current project first\?\$" 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || { echo "the close at $1 ms brought no loss question within '"$bound"' s" >&2; return 1; }
  echo "$(date +%T.%N | cut -c1-12) close at $1 ms (shown: $shown): the question after $(( $(now) - asked )) ms"
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Save the current project first\?\$" 2>/dev/null | grep -qx "$box" || return 0
    '"'$wmclose'"' --id "$box" >/dev/null 2>&1
    sleep 0.2
  done
  echo "the question stayed after it was closed" >&2
  return 1
}
# close_on NAME: unless a close already came while a window whose whole name matches NAME (a
# regular expression) showed, waits (within 60 s: on a loaded machine the window comes late)
# for one to show and asks the window to close then.
close_on() {
  grep -Eq "[|]($1)[|]" <<<"${seen:-}" && return 0
  local until=$(( $(now) + 60000 ))
  while [ $(now) -lt $until ]; do
    xdotool search --onlyvisible --name "^($1)\$" >/dev/null 2>&1 && { close_at 0; return; }
    sleep 0.1
  done
  echo "no window named /$1/ showed within 60 s" >&2
  return 1
}
'
    loop="$sounds/bass loop 1 120bpm A.wav"
    three="$closes"'close_at 0 && close_at 1200 && close_at 2500'

    # The offer of a crashed run's backup, in its bar over the window.
    offer='mkdir -p "$home/.config/Jorv Studio/Recovery"
: >"$home/.config/Jorv Studio/Recovery/running.flag"
printf '"'"'{"version": 1, "bpm": 97}\r\n'"'"' >"$home/.config/Jorv Studio/Recovery/autosave.jorv"'
    prepare="$offer"
    run_once boxes-offer "$three" JORV_LOAD="$loop" JORV_NO_WELCOME=1
    grep -q "recovery: offering last run's autosave$" "$log" || fail "boxes-offer: no offer was made"
    prepare=""

    # The first-run guide.
    run_once boxes-guide "$three" JORV_LOAD="$loop"
    has "guide: start at step 1$"

    # The settings window.
    run_once boxes-settings "$three"' && close_on ".* settings"' JORV_LOAD="$loop" JORV_SETTINGS=1 JORV_NO_WELCOME=1
    has "settings: window shown on tab "
    grep -Eq "shown: [^)]* settings[|]" "$artefacts/boxes-settings/commands.log" \
      || fail "boxes-settings: no close came while the settings window showed"

    # The loaded sample's metadata editor (a dialog window over the main one).
    run_once boxes-metadata "$closes"'close_at 300 && close_at 1500 && close_at 3000' \
      JORV_LOAD="$loop" JORV_META_EDIT=0 JORV_NO_WELCOME=1
    has "sample tags: editing "

    # A strip's instrument menu and a scene cell's menu, both shown 1.5 s after the start.
    run_once boxes-menus "$closes"'close_at 0 && close_at 1000 && close_at 2200 && close_at 3500 && close_on menu' \
      JORV_LOAD="$loop" JORV_SLOT_MENU=0 JORV_SCENE_MENU=0:0 JORV_NO_WELCOME=1
    grep -Eq "shown: ([^)]*[|])?menu[|]" "$artefacts/boxes-menus/commands.log" || fail "boxes-menus: no close came while a menu showed"

    # The master recorded while the project plays.
    run_once boxes-recording "$closes"'close_at 500 && close_at 2000' \
      JORV_LOAD="$loop" JORV_AUTOPLAY=1 JORV_BOUNCE="6:$tmp/master.wav" JORV_NO_WELCOME=1

    # The loss question of another command is on screen when the window is closed: RESTORE
    # on the offer bar asks before the backup replaces the loaded loop. The close waits for
    # that question; "Don't save" restores the backup (unsaved work in its turn), the quit's
    # own question follows, and "Don't save" again ends the program. The bar stands under the
    # 24-pixel menu bar and the 52-pixel master bar, RESTORE 84 x 22 left of START FRESH. The
    # drive closes the window itself while the question is up (run-app's own close comes
    # later and changes nothing).
    prepare="$offer"
    restore="$drive_common"'ask_restore() {
  for _ in 1 2 3 4 5; do
    mainwindow || return 1
    xdotool mousemove $((X + WIDTH - 12 - 96 - 6 - 42)) $((Y + 24 + 52 + 17)) click 1
    for _ in $(seq 30); do
      xdotool search --onlyvisible --name "^Save the current project first\?\$" >/dev/null 2>&1 && return 0
      sleep 0.1
    done
  done
  echo "RESTORE brought no question" >&2
  return 1
}
ask_restore && '"'$wmclose'"' "Jorv Studio" && waitfor "project: quit waits for the question that is up\$" 100'
    run_once boxes-another-question "$restore" JORV_LOAD="$loop" JORV_NO_WELCOME=1
    has "project: open -- unsaved work, asking$"
    has "project: quit waits for the question that is up$"
    has "recovery: restored$"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
