#!/usr/bin/env bash
# End-to-end proof that the main window paints again once it can be seen again: the real
# program under Xvfb and a dummy JACK server, with a private HOME.
#
#   sight-e2e.sh PROGRAM ARTEFACTS WMCLOSE WRITER
#     The idle session (WRITER --idle: eight players) opens and plays (JORV_OPEN,
#     JORV_AUTOPLAY). The window is minimized the way a window manager does it (WM_STATE
#     iconic, unmapped) for three seconds and restored. Once it is shown again its meters and
#     playheads move on screen: two screenshots a second apart differ inside the window, and
#     the window is not left blank. The program quits cleanly.
#
# Screenshots and logs are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" artefacts="$2" wmclose="$3" writer="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home sight
project="$("$writer" --idle "$tmp/session")" || fail "could not write the idle session"

before="win=\$(\"$wmclose\" --iconify 'Jorv Studio' | sed -n 's/^wmclose: iconified window //p')
[ -n \"\$win\" ] || { echo 'the main window could not be minimized' >&2; exit 1; }
echo \"minimized: window \$win\"
sleep 3
\"$wmclose\" --restore \"\$win\"
shown=0
for _ in \$(seq 50); do xdotool search --onlyvisible --name '^Jorv Studio\$' >/dev/null 2>&1 && { shown=1; break; }; sleep 0.2; done
[ \$shown -eq 1 ] || { echo 'the main window did not show again' >&2; exit 1; }
sleep 1
import -window \"\$win\" '$artefacts/restored-1.png'
sleep 1
import -window \"\$win\" '$artefacts/restored-2.png'
($dont_save) &"

"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
  --wait-for "project: opened idle\\.jorv$" --settle 2 --screenshot "$artefacts/playing.png" \
  --close-with "$wmclose" --before-close "$before" --artefacts "$artefacts" \
  JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 JORV_OPEN="$project" JORV_AUTOPLAY=1 >"$artefacts/run.out" 2>&1
status=$?
cat "$artefacts/run.out"
[ $status -eq 0 ] || fail "the run's runner exited $status"
grep -qx 'exit: 0' "$artefacts/run.out" || fail "the program did not quit with status 0"
for shot in restored-1 restored-2; do
  [ -s "$artefacts/$shot.png" ] || fail "no screenshot $shot"
  colours="$(identify -format '%k' "$artefacts/$shot.png")" || fail "cannot read $shot"
  [ "$colours" -gt 16 ] || fail "$shot holds $colours colours: the window was left blank"
done
moved="$(compare -metric AE "$artefacts/restored-1.png" "$artefacts/restored-2.png" null: 2>&1)"
echo "sight: $moved pixels changed between the screenshots after the restore"
[ "${moved%%.*}" -gt 0 ] 2>/dev/null || fail "nothing moved on screen after the restore ($moved)"
echo "sight: pass"
