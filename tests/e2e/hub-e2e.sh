#!/usr/bin/env bash
# End-to-end proofs of the main window's hub: the real program under Xvfb and a dummy JACK
# server, with a private HOME.
#
#   hub-e2e.sh recovery PROGRAM ARTEFACTS WMCLOSE
#     A HOME left by a run that crashed (its running flag and its autosave in "Recovery"):
#     the program offers the backup (the bar is kept as a screenshot), moves it out of the way
#     of its own autosave and keeps it whole while the autosave period (JORV_AUTOSAVE_SECS=1)
#     passes several times; a click on START FRESH sets it aside as "autosave-declined.jorv";
#     the program ends in order when its window is closed, clearing its running flag. The next start, after that orderly end, offers nothing and sets a stale backup
#     aside.
#   hub-e2e.sh second PROGRAM ARTEFACTS WMCLOSE
#     A second copy beside a running one (JORV_SECOND_INSTANCE): it says that it offers no
#     recovery and writes no autosave, and when it ends the first copy's running flag is
#     still there; the first copy then ends in order and clears it.
#   hub-e2e.sh keys PROGRAM ARTEFACTS WMCLOSE
#     A key script (JORV_SHORTCUT, after JORV_SHORTCUT_DELAY) presses R twice with a wait
#     between (each press arms or ends a take on the selected player, so the held mark of the
#     first must have been let go), then starts the transport with a chord ending in the space
#     bar and stops it with another.
#
# Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home hub
recovery="$support/Recovery"
mkdir -p "$recovery"

case "$mode" in
  recovery)
    # What the crashed run left: its flag and its backup.
    : >"$recovery/running.flag"
    printf '{"version": 1, "bpm": 97}\r\n' >"$recovery/autosave.jorv"
    cp "$recovery/autosave.jorv" "$tmp/backup.jorv"
    # While the offer stands (four autosave periods), the offered backup stays as it was;
    # then START FRESH is pressed: the window's content sits at 80, 80 + the 24-pixel menu
    # bar, the bar at 52 under the master bar, START FRESH 96 x 22 at its right end.
    before="cmp -s '$tmp/backup.jorv' \"\$JORV_E2E_HOME/.config/Jorv Studio/Recovery/autosave-offered.jorv\" || exit 1
xdotool mousemove 1300 173 click 1
for _ in \$(seq 50); do grep -q 'recovery: declined' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\" && break; sleep 0.1; done
sleep 0.5"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 60 \
      --wait-for "recovery: offering last run's autosave$" --settle 4 \
      --screenshot "$artefacts/recovery-offer.png" --before-close "$before" --close-with "$wmclose" \
      --artefacts "$artefacts" JORV_WINDOW=1280x800 JORV_AUTOSAVE_SECS=1 JORV_NO_WELCOME=1 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    [ -s "$artefacts/recovery-offer.png" ] || fail "no screenshot"
    has "library: 0 rows, 0 with no loop/one-shot answer$"
    has "recovery: declined, snapshot set aside$"
    cmp -s "$tmp/backup.jorv" "$recovery/autosave-declined.jorv" || fail "START FRESH did not set the backup aside whole"
    [ -e "$recovery/autosave-offered.jorv" ] && fail "the declined backup is still on offer"
    [ -e "$recovery/running.flag" ] && fail "the running flag outlived an orderly end"
    has "quit: window closed, sentinel cleared$"
    last_is "quit: device closed, shutdown complete"

    # After that orderly end, a backup lying there is nobody's crash: it is set aside.
    printf '{"version": 1, "bpm": 133}\r\n' >"$recovery/autosave.jorv"
    cp "$log" "$artefacts/first-run.log"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 60 --settle 1 \
      --close-with "$wmclose" JORV_WINDOW=1280x800 JORV_NO_WELCOME=1 >"$tmp/out2" 2>&1
    status=$?
    cat "$tmp/out2"
    [ $status -eq 0 ] || fail "second run: runner exited $status"
    [ "$(count "recovery: offering")" = "1" ] || fail "the second start offered a backup"
    grep -q '"bpm": 133' "$recovery/autosave-previous.jorv" 2>/dev/null || fail "the stale backup was not set aside"
    [ -e "$recovery/autosave.jorv" ] && fail "the stale backup is still where an offer would find it"
    ;;

  second)
    # The second copy starts once the first is up, lives two seconds and is asked to quit.
    second="HOME=\"\$JORV_E2E_HOME\" JORV_SECOND_INSTANCE=1 JORV_NO_WELCOME=1 JORV_WINDOW=800x600 \
'$program' >\"\$JORV_E2E_HOME/second.out\" 2>&1 &
pid=\$!
for _ in \$(seq 100); do grep -q 'recovery: another copy' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\" && break; sleep 0.2; done
sleep 2
kill -TERM \$pid
wait \$pid; echo \$? >\"\$JORV_E2E_HOME/second.status\"
[ -f \"\$JORV_E2E_HOME/.config/Jorv Studio/Recovery/running.flag\" ] && echo yes >\"\$JORV_E2E_HOME/flag-kept\""
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --when-started "$second" --settle 1 --screenshot "$artefacts/two-copies.png" \
      --close-with "$wmclose" --artefacts "$artefacts" \
      JORV_WINDOW=1280x800 JORV_SECOND_INSTANCE=1 JORV_NO_WELCOME=1 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the first copy did not end with status 0"
    [ "$(cat "$home/second.status")" = "0" ] || fail "the second copy ended with status $(cat "$home/second.status")"
    has "start: another copy is running, this one keeps no autosave and offers no recovery$"
    [ "$(count "quit: device closed, shutdown complete")" = "2" ] || fail "a copy did not end in order"
    has "recovery: another copy of Jorv Studio is running, this one offers no recovery and writes no autosave$"
    [ -f "$home/flag-kept" ] || fail "the second copy took the first copy's running flag with it"
    [ "$(count "quit: window closed, sentinel cleared")" = "1" ] || fail "the flag was cleared by more than the first copy"
    [ -e "$recovery/running.flag" ] && fail "the first copy's running flag outlived its orderly end"
    last_is "quit: device closed, shutdown complete"
    ;;

  keys)
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 60 \
      --wait-for "transport: stopped by the space bar$" --close-with "$wmclose" --artefacts "$artefacts" \
      JORV_WINDOW=1280x800 JORV_NO_WELCOME=1 JORV_SHORTCUT_DELAY=1000 \
      "JORV_SHORTCUT=r, wait=800, R,wait=400,x+space,wait=600, z + space" >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    [ "$(count "record: R on player 1$")" = "2" ] || fail "the script's two R presses did not both reach the window"
    [ "$(count "transport: stopped by the space bar$")" = "1" ] || fail "the chords did not start and stop the transport"
    last_is "quit: device closed, shutdown complete"
    ;;

  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
