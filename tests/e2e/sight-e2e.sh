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
#     Then the same session opens stopped and is left until nothing moves and its frames stop
#     (the log says so). Another window covers a part of it and goes: the uncovered part is
#     drawn again, the window as it was before. It is minimized for three seconds and
#     restored: it shows as it was before. The program quits cleanly.
#     The same at rest under a window manager (openbox): minimized and brought back as a task
#     bar does, the window's menu bar shows it active again, as before. The program quits
#     cleanly.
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

# At rest. `same SHOT [PIXELS]` waits (up to 5 s) until the window shows what rest.png shows,
# but for at most PIXELS pixels (0 unless told; the edge of a part drawn again may blend a
# shade differently).
rest="$drive_common
waitfor 'window: frames stop while nothing moves\$' 600 || exit 1
mainwindow || exit 1
import -window \$win '$artefacts/rest.png'
same() {
  for _ in \$(seq 25); do
    import -window \$win \"$artefacts/\$1.png\"
    n=\$(compare -metric AE -fuzz 3% '$artefacts/rest.png' \"$artefacts/\$1.png\" null: 2>&1)
    [ \"\${n%% *}\" -le \"\${2:-0}\" ] 2>/dev/null && return 0
    sleep 0.2
  done
  echo \"the window does not show what it showed before: $artefacts/\$1.png\" >&2
  return 1
}
# A window over a part of it (away from the pointer), then gone.
xmessage -geometry 360x160+\$((X + 40))+\$((Y + 40)) -title cover 'covering the window' &
cover=\$!
for _ in \$(seq 50); do xdotool search --onlyvisible --name '^cover\$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool search --onlyvisible --name '^cover\$' >/dev/null 2>&1 || { echo 'the covering window did not show' >&2; exit 1; }
sleep 0.5
kill \$cover
wait \$cover 2>/dev/null
same uncovered || exit 1
echo 'rest: the uncovered part was drawn again'
\"$wmclose\" --iconify 'Jorv Studio' | grep -q '^wmclose: iconified window ' || { echo 'the main window could not be minimized' >&2; exit 1; }
sleep 3
\"$wmclose\" --restore \$win
# Without a window manager nothing gives the window the focus back (the server leaves it with
# the root window): the menu bar shows it inactive, and what the pointer is over may show the
# pointer (2 % of the window); a window not drawn again differs all over. The menu bar's
# shade after a restore is checked under a window manager, below.
same restored 20480 || exit 1
echo 'rest: the restored window shows as before'
($dont_save) &"
mkdir -p "$artefacts/rest-run"
"$here/run-app.sh" --program "$program" --home "$tmp/home-rest" --timeout 120 \
  --wait-for "project: opened idle\\.jorv$" --close-with "$wmclose" --before-close "$rest" \
  --artefacts "$artefacts/rest-run" \
  JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 JORV_OPEN="$project" >"$artefacts/rest.out" 2>&1
status=$?
cat "$artefacts/rest.out"
[ $status -eq 0 ] || fail "the run at rest's runner exited $status"
grep -qx 'exit: 0' "$artefacts/rest.out" || fail "the program at rest did not quit with status 0"
grep -q '^rest: the restored window shows as before$' "$artefacts/rest-run/commands.log" \
  || fail "the run at rest did not get through (see rest-run/commands.log)"

# At rest under a window manager, which minimizes the window and brings it back active as a
# task bar does: the menu bar soon shows the window active again (ten shots, 0.2 s apart), as
# it did before it was minimized (the text of an inactive window's menu bar is dimmed).
wmrest="$drive_common
waitfor 'window: frames stop while nothing moves\$' 600 || exit 1
mainwindow || exit 1
import -window \$win -crop \${WIDTH}x24+0+0 '$artefacts/bar-before.png'
xdotool windowminimize --sync \$win || { echo 'the main window could not be minimized' >&2; exit 1; }
sleep 3
xdotool windowactivate --sync \$win || { echo 'the main window could not be brought back' >&2; exit 1; }
for _ in \$(seq 10); do
  import -window \$win -crop \${WIDTH}x24+0+0 '$artefacts/bar-restored.png'
  n=\$(compare -metric AE -fuzz 2% '$artefacts/bar-before.png' '$artefacts/bar-restored.png' null: 2>&1)
  [ \"\${n%% *}\" -eq 0 ] 2>/dev/null && break
  sleep 0.2
done
[ \"\${n%% *}\" -eq 0 ] 2>/dev/null || { echo \"the menu bar of the restored window differs from before in \$n pixels: $artefacts/bar-restored.png\" >&2; exit 1; }
echo 'wm rest: the restored window is active'
($dont_save) &"
mkdir -p "$artefacts/wm-rest-run"
"$here/run-app.sh" --program "$program" --home "$tmp/home-wm-rest" --timeout 120 --wm \
  --wait-for "project: opened idle\\.jorv$" --close-with "$wmclose" --before-close "$wmrest" \
  --artefacts "$artefacts/wm-rest-run" \
  JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 JORV_OPEN="$project" >"$artefacts/wm-rest.out" 2>&1
status=$?
cat "$artefacts/wm-rest.out"
[ $status -eq 0 ] || fail "the run at rest under a window manager's runner exited $status"
grep -qx 'exit: 0' "$artefacts/wm-rest.out" || fail "the program at rest under a window manager did not quit with status 0"
grep -q '^wm rest: the restored window is active$' "$artefacts/wm-rest-run/commands.log" \
  || fail "the run at rest under a window manager did not get through (see wm-rest-run/commands.log)"
echo "sight: pass"
