#!/usr/bin/env bash
# End-to-end proof of the desktop's own file dialog: in a desktop session (XDG_CURRENT_DESKTOP
# set) with zenity installed, a chooser is the desktop's dialog, not the framework's browser.
#
#   desktopchooser-e2e.sh PROGRAM ARTEFACTS WMCLOSE
#
# Under Xvfb with openbox, a dummy JACK server and a private HOME, the program saves its
# project at start (JORV_SAVE_TO) and opens the settings window on PROJECTS (JORV_SETTINGS=7),
# which floats while the program is in front. Synthesised input (xdotool) presses OPEN
# PROJECT; the dialog that opens must be zenity's (its window class), titled "Open project",
# and stand above the settings window. The saved project's path is typed into it (Ctrl+L, the
# path, Return); the question about the unsaved project is answered "Don't save" and the
# program must open the project chosen. The dialog is kept as a screenshot. Starting the
# dialog costs the audio callback no page faults: a fork, the framework's way to start it,
# makes every page copy-on-write and costs the callback one fault on each page it then writes
# (some 500 here), where the host's timing line at quit counts none after the first second.
#
# Screenshots and logs are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
command -v zenity >/dev/null || fail "zenity is not installed"
e2e_home desktopchooser
out="$home/out"
mkdir -p "$out"
project="$out/picked.jorv"

# Beside the program: OPEN PROJECT on the PROJECTS page (the page's third button, 292-422 px
# across and 28-54 px down under the 30 px tab bar, from the window's inside), then the dialog
# answered with the project's path.
drive="$drive_common"'
waitfor "settings: window shown on tab PROJECTS$" 300 || exit 1
# The settings window as it is now: it is made anew (a new window, maybe elsewhere) whenever
# it starts or stops floating, as the focus settles after the start.
settingswindow() {
  settings=""
  for _ in $(seq 50); do
    settings=$(xdotool search --onlyvisible --name " settings\$" 2>/dev/null | head -n 1)
    if [ -n "$settings" ] && info=$(xwininfo -id "$settings" 2>/dev/null); then
      X=$(sed -n "s/^ *Absolute upper-left X: *//p" <<<"$info")
      Y=$(sed -n "s/^ *Absolute upper-left Y: *//p" <<<"$info")
      WIDTH=$(sed -n "s/^ *Width: *//p" <<<"$info")
      [ "${WIDTH:-0}" -ge 700 ] && return 0
    fi
    settings=""
    sleep 0.2
  done
  return 1
}
dialog=""
for try in $(seq 5); do
  settingswindow || { echo "no settings window" >&2; exit 1; }
  echo "click $try at $((X + 357)),$((Y + 30 + 41)) on settings window $settings" >&2
  xdotool mousemove $((X + 357)) $((Y + 30 + 41)) click 1
  for _ in $(seq 50); do
    dialog=$(xdotool search --onlyvisible --name "^Open project\$" 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && break 2
    sleep 0.2
  done
  echo "no dialog after click $try" >&2
done
[ -n "$dialog" ] || { echo "no dialog" >&2; exit 1; }
xprop -id "$dialog" WM_CLASS >&2
xprop -id "$dialog" WM_CLASS | grep -qi "\"zenity\"" || { echo "the dialog is not zenity'"'"'s" >&2; exit 1; }
# The dialog takes keys once it has the focus and its file list is up.
for _ in $(seq 50); do
  xdotool windowfocus --sync "$dialog" >/dev/null 2>&1
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && break
  sleep 0.2
done
sleep 0.5
import -window root "'"$artefacts/dialog.png"'"
# The dialog stands above every window of the program (the settings window stopped floating).
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed "s/.*# //; s/,//g")
echo "stacking: $stacking; the dialog $(printf "0x%x" "$dialog")" >&2
[ "$(printf "%d" "${stacking##* }")" = "$dialog" ] || { echo "the dialog is not on top" >&2; exit 1; }
xdotool key ctrl+l
xdotool type --delay 20 "'"$project"'"
sleep 0.3
import -window root "'"$artefacts/typed.png"'"
xdotool key Return
# The path is typed once the dialog is gone; else once more.
for _ in $(seq 50); do
  xdotool search --onlyvisible --name "^Open project\$" 2>/dev/null | grep -qx "$dialog" || break
  sleep 0.2
done
('"$dont_save"') &
waitfor "project: opened picked\.jorv$" 600 || exit 1'

XDG_CURRENT_DESKTOP=E2E "$here/run-app.sh" --program "$program" --home "$home" --timeout 180 --wm \
  --when-started "$drive" --wait-for "project: opened picked\.jorv$" --screenshot "$artefacts/opened.png" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
  JORV_SAVE_TO="$project" JORV_SETTINGS=7 JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
[ -s "$artefacts/dialog.png" ] || fail "no screenshot of the dialog"
has "settings: window shown on tab PROJECTS$"
has "project: opened picked\.jorv$"
faults=$(grep -Eo "page faults after the first second [0-9]+$" "$log" | grep -Eo "[0-9]+$" | tail -n 1)
[ -n "$faults" ] || fail "no audio timing line"
echo "audio callback page faults after the first second: $faults (load $(machine_load))"
# A few are allowed for a machine where memory cannot be locked (each a page taken back).
[ "$faults" -lt 100 ] || fail "the audio callback took $faults page faults after the first second"
last_is "quit: device closed, shutdown complete"
echo "PASS"
