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
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home drawing

# run NAME SHOT WAIT-FOR VARIABLES...: one start of the program on a fresh HOME; the
# screenshot SHOT is taken once the line WAIT-FOR is in the log and the window had a moment
# to paint. The log is kept as ARTEFACTS/NAME.log.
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
    JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 "$@" >"$tmp/out-$name" 2>&1
  local status=$?
  cat "$tmp/out-$name"
  cp "$log" "$artefacts/$name.log" 2>/dev/null
  [ $status -eq 0 ] || fail "$name: runner exited $status"
  [ -s "$artefacts/$shot" ] || fail "$name: no screenshot"
}

run general-top general-top.png "settings: window shown on tab GENERAL$" JORV_SETTINGS=6
has "settings: window shown on tab GENERAL$"

run general-end general-end.png "settings: GENERAL scrolled to " JORV_SETTINGS=6 JORV_SETTINGS_SCROLL=1
scrolled="$(grep -Eo "settings: GENERAL scrolled to [0-9]+ of [0-9]+ \(content [0-9]+, shown [0-9]+\)$" "$log" \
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
