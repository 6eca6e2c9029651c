#!/usr/bin/env bash
# End-to-end proof of the settings pages that are higher or wider than their window.
#
#   drawing-e2e.sh PROGRAM ARTEFACTS WMCLOSE
#
# Under Xvfb with a dummy JACK server and a private HOME, the settings window opens at its
# first size (JORV_SETTINGS) three times:
#   1. on GENERAL at its top: "general-top.png";
#   2. on GENERAL scrolled to its end (JORV_SETTINGS_SCROLL=1): the page is higher than its
#      tab, so it scrolls, and its end (the two identity ramps under their caption) shows
#      whole at the bottom: "general-end.png";
#   3. on ABOUT, whose notices fit their box without sideways scrolling: "about.png".
# Checked: the log (each tab shown; the scroll line names a position equal to the page's
# content height less the height shown, and more than 0). The screenshots and logs are kept
# in ARTEFACTS. Exit 0 pass, 1 fail.
#
#   drawing-e2e.sh scale2 PROGRAM ARTEFACTS WMCLOSE
#
# Under openbox at 1920x1080 with a desktop scale of 2 (the settings window is cut to the
# work area, lower than its designed size), the settings window opens on each of its eleven
# tabs in turn, scrolled to the page's end: "scale2-TAB.png" each. Checked, per page: the
# scroll line (the page is scrolled to its end: the position is the content height less the
# height shown, or 0 when the page fits) and the lowest control's end within the part shown.
set -uo pipefail
mode=default
if [ "$1" = scale2 ]; then mode=scale2; shift; fi
program="$1" artefacts="$2" wmclose="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home drawing

# run NAME SHOT WAIT-FOR VARIABLES...: one start of the program on a fresh HOME; the
# screenshot SHOT is taken once the line WAIT-FOR is in the log and the window had a moment
# to paint. The log is kept as ARTEFACTS/NAME.log. The runner's options are in $options.
options=(JORV_WINDOW=1420x900)
run() {
  local name="$1" shot="$2" line="$3"
  shift 3
  rm -rf "$home"
  mkdir -p "$support"
  local drive="$drive_common"'
waitfor "'"$line"'" 300 || exit 1
sleep 1.5
import -window root "'"$artefacts/$shot"'"'
  "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
    --when-started "$drive" --wait-for "$line" \
    --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/$name" \
    JORV_NO_WELCOME=1 "${options[@]}" "$@" >"$tmp/out-$name" 2>&1
  local status=$?
  cat "$tmp/out-$name"
  cp "$log" "$artefacts/$name.log" 2>/dev/null
  [ $status -eq 0 ] || fail "$name: runner exited $status"
  [ -s "$artefacts/$shot" ] || fail "$name: no screenshot"
}

if [ "$mode" = scale2 ]; then
  options=(--wm --scale 2 --size 1920x1080)
  # The tabs by kind (JORV_SETTINGS), as the settings window names them.
  kinds=(I/O AUDIO MIDI MAPPING AI TIME-STRETCH GENERAL PROJECTS RENDER ABOUT SAMPLES)
  for kind in "${!kinds[@]}"; do
    tab="${kinds[$kind]}"
    file="$(echo "$tab" | tr / -)"
    run "scale2-$file" "scale2-$file.png" "settings: $tab scrolled to " JORV_SETTINGS=$kind JORV_SETTINGS_SCROLL=1
    grep -Eq "window: framed .* at scale 2\.00$" "$log" || fail "$tab: the window was not placed at scale 2"
    line="$(grep -Eo "settings: $tab scrolled to [0-9]+ of [0-9]+ \(content [0-9]+, shown [0-9]+\), lowest control ends at [0-9]+$" "$log" | tail -n 1)"
    [ -n "$line" ] || fail "$tab: no scroll line"
    read -r at range content shown lowest < <(echo "$line" | sed -E 's/.* to ([0-9]+) of ([0-9]+) \(content ([0-9]+), shown ([0-9]+)\), lowest control ends at ([0-9]+)/\1 \2 \3 \4 \5/')
    echo "$tab: at $at of $range, content $content, shown $shown, lowest control ends at $lowest"
    expected=$((content > shown ? content - shown : 0))
    [ "$range" -eq "$expected" ] || fail "$tab: the page scrolls $range px, not $expected"
    [ "$at" -eq "$range" ] || fail "$tab: scrolled to $at, not to the end ($range)"
    [ "$lowest" -gt 0 ] && [ "$lowest" -le $((at + shown)) ] \
      || fail "$tab: the lowest control ends at $lowest, below the part shown ($at to $((at + shown)))"
  done
  echo "PASS: scale 2"
  exit 0
fi

run general-top general-top.png "settings: window shown on tab GENERAL$" JORV_SETTINGS=6
has "settings: window shown on tab GENERAL$"

run general-end general-end.png "settings: GENERAL scrolled to " JORV_SETTINGS=6 JORV_SETTINGS_SCROLL=1
scrolled="$(grep -Eo "settings: GENERAL scrolled to [0-9]+ of [0-9]+ \(content [0-9]+, shown [0-9]+\)" "$log" \
  | tail -n 1)"
[ -n "$scrolled" ] || fail "no scroll line"
read -r at range content shown < <(echo "$scrolled" | sed -E 's/.* to ([0-9]+) of ([0-9]+) \(content ([0-9]+), shown ([0-9]+)\)/\1 \2 \3 \4/')
echo "general page: at $at of $range, content $content, shown $shown"
[ "$content" -gt "$shown" ] || fail "the general page ($content px) fits its tab ($shown px) at the first size"
[ "$range" -eq $((content - shown)) ] || fail "the page scrolls $range px, not $((content - shown))"
[ "$at" -eq "$range" ] || fail "scrolled to $at, not to the end ($range)"

run about about.png "settings: window shown on tab ABOUT$" JORV_SETTINGS=9
has "settings: window shown on tab ABOUT$"
echo "PASS"
