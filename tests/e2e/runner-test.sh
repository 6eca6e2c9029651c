#!/usr/bin/env bash
# Proves the end-to-end runner: it sees the program start and shows its window, and on
# a time-out it fails and still stops everything it started.
#   runner-test.sh start PROGRAM     the program's launch line is seen, its window shot
#   runner-test.sh timeout PROGRAM   a line never written: status 1, nothing left running
#   runner-test.sh paint STAND-IN    a stand-in (jorv_e2e_latepaint) whose window is one flat
#                                    colour for its first three seconds: the screenshot waits
#                                    for the first paint
#   runner-test.sh closer STAND-IN   a close helper that fails, or is not there, is reported
#                                    as such, never as a program that did not end
#   runner-test.sh display PROGRAM   an Xvfb that says its display number seconds before it
#                                    takes connections (as a loaded machine can make one):
#                                    the program still starts on it
#   runner-test.sh quit PROGRAM WMCLOSE
#                                    the shared quit answer (`dont_save`) answers each of the
#                                    program's quit questions so that the program ends: "Save
#                                    the current project first?" (a loaded sound is unsaved
#                                    work) and "Quit with recordings not saved?" (nothing to
#                                    lose but a master recording still running)
#   runner-test.sh private PROGRAM   runs go side by side, so a run keeps nothing of the
#                                    caller's desktop that another run would share: the
#                                    program gets a runtime folder of its own in place of the
#                                    caller's, closed to others and gone after the run, no
#                                    session bus, and a /dev/shm of its own, where its JACK
#                                    server and clients keep their sockets
set -uo pipefail
mode="$1" program="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
tmp="$(mktemp -d -t jorv-runner-test.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT

all_gone() {
  local pids
  pids="$(grep -m1 '^pids:' "$tmp/out" | cut -d' ' -f2-)"
  [ -n "$pids" ] || fail "runner printed no pids"
  for pid in $pids; do
    kill -0 "$pid" 2>/dev/null && fail "process $pid still running after the runner ended"
  done
  return 0
}

# The screenshot shows a painted window: an empty display, or a window not painted yet, is
# one flat colour.
painted_shot() {
  [ -s "$tmp/shot.png" ] || fail "no screenshot"
  spread="$(identify -format '%[fx:standard_deviation]' "$tmp/shot.png")"
  awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || fail "screenshot is blank (deviation $spread)"
}

case "$mode" in
  start)
    "$here/run-app.sh" --program "$program" --timeout 60 --screenshot "$tmp/shot.png" >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    all_gone
    painted_shot
    ;;
  paint)
    "$here/run-app.sh" --program "$program" --no-jack --timeout 60 --screenshot "$tmp/shot.png" \
      >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    all_gone
    painted_shot
    ;;
  closer)
    "$here/run-app.sh" --program "$program" --no-jack --timeout 30 --close-with "$(type -P false)" \
      >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 5 ] || fail "runner exited $status with a failing close helper, expected 5"
    grep -q "the close request was not sent" "$tmp/out" || fail "the runner did not say the close request was not sent"
    all_gone
    "$here/run-app.sh" --program "$program" --no-jack --timeout 30 --close-with "$tmp/no-such-helper" \
      >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 3 ] || fail "runner exited $status with no close helper, expected 3"
    grep -q "no close helper at" "$tmp/out" || fail "the runner did not name the missing close helper"
    ;;
  display)
    # The stand-in finds a free number with a real server, stops it, says the number, and
    # serves that number four seconds later.
    real="$(type -P Xvfb)" || fail "no Xvfb"
    mkdir -p "$tmp/bin"
    cat >"$tmp/bin/Xvfb" <<EOF
#!/usr/bin/env bash
args=() fd=""
while [ \$# -gt 0 ]; do
  case "\$1" in
    -displayfd) fd="\$2"; shift 2 ;;
    *) args+=("\$1"); shift ;;
  esac
done
exec 4>"$tmp/probe"
"$real" -displayfd 4 -nolisten tcp 2>/dev/null &
probe=\$!
for _ in \$(seq 300); do [ -s "$tmp/probe" ] && break; sleep 0.1; done
kill -TERM \$probe; wait \$probe
number=\$(tr -d '[:space:]' <"$tmp/probe")
[ -n "\$number" ] || exit 1
echo "\$number" >&"\$fd"
exec {fd}>&-
sleep 4
exec "$real" ":\$number" "\${args[@]}"
EOF
    chmod +x "$tmp/bin/Xvfb"
    PATH="$tmp/bin:$PATH" "$here/run-app.sh" --program "$program" --no-jack --timeout 60 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status on a display that took connections late"
    all_gone
    ;;
  quit)
    wmclose="$3"
    python3 "$here/make-tone.py" "$tmp/tone.wav" 4 || fail "could not make the tone"
    # case | what the program logs when asked to quit | the question's title | its settings
    cases=(
      "unsaved work|project: quit -- unsaved work, asking|Save the current project first?|JORV_LOAD=$tmp/tone.wav"
      "recordings only|project: quit -- nothing to lose|Quit with recordings not saved?|JORV_BOUNCE=600:$tmp/take.wav"
    )
    for entry in "${cases[@]}"; do
      IFS='|' read -r name asking title settings <<<"$entry"
      rm -rf "$tmp/home" "$tmp/run"
      mkdir -p "$tmp/home"
      log="$tmp/home/.config/Jorv Studio/diagnostics.log"
      # The recording case closes once the recording runs; the other once the sound is loaded.
      "$here/run-app.sh" --program "$program" --home "$tmp/home" --timeout 90 \
        --wait-for "master record: started |load strip 1: tone\.wav " --close-with "$wmclose" \
        --before-close "($dont_save) &" --artefacts "$tmp/run" \
        JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 "$settings" >"$tmp/out" 2>&1
      status=$?
      cat "$tmp/out"
      [ $status -eq 0 ] || fail "$name: runner exited $status"
      all_gone
      grep -qx 'exit: 0' "$tmp/out" || fail "$name: the program did not end with status 0"
      has "$asking\$"
      grep -qF "on \"$title\" box" "$tmp/run/commands.log" || fail "$name: the answer did not see \"$title\""
      has "project: answered don't save\$"
      echo "$name: \"$title\" answered, the program ended"
    done
    ;;
  private)
    shared="$tmp/runtime"
    mkdir -m 700 "$shared" "$tmp/home"
    # Planted in the caller's /dev/shm: a run that shared it would see it.
    planted="/dev/shm/jorv-runner-test-$$"
    : >"$planted"
    trap 'rm -rf "$tmp" "$planted"' EXIT
    look='tr "\0" "\n" <"/proc/$JORV_E2E_PID/environ" >"$JORV_E2E_HOME/environ"
stat -c %a "$(sed -n "s/^XDG_RUNTIME_DIR=//p" "$JORV_E2E_HOME/environ")" >"$JORV_E2E_HOME/runtime-mode"
ls -A "/proc/$JORV_E2E_PID/root/dev/shm" >"$JORV_E2E_HOME/shm"
stat -L -c %d "/proc/$JORV_E2E_PID/root/dev/shm" >"$JORV_E2E_HOME/shm-device"'
    XDG_RUNTIME_DIR="$shared" DBUS_SESSION_BUS_ADDRESS="unix:path=$shared/bus" \
      "$here/run-app.sh" --program "$program" --home "$tmp/home" --timeout 60 --when-started "$look" \
      >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    all_gone
    runtime="$(sed -n 's/^XDG_RUNTIME_DIR=//p' "$tmp/home/environ")"
    echo "the program's runtime folder: ${runtime:-none}"
    [ -n "$runtime" ] || fail "the program got no runtime folder"
    [ "$runtime" != "$shared" ] || fail "the program got the caller's runtime folder"
    [ "$(cat "$tmp/home/runtime-mode")" = 700 ] || fail "the run's runtime folder is open to others"
    [ ! -e "$runtime" ] || fail "the run's runtime folder is left after the run"
    [ -z "$(ls -A "$shared")" ] || fail "the run wrote into the caller's runtime folder: $(ls -A "$shared")"
    grep -q '^DBUS_SESSION_BUS_ADDRESS=' "$tmp/home/environ" && fail "the program got the caller's session bus"
    echo "the program's /dev/shm: $(tr '\n' ' ' <"$tmp/home/shm")"
    [ "$(cat "$tmp/home/shm-device")" != "$(stat -L -c %d /dev/shm)" ] || fail "the program shares the caller's /dev/shm"
    grep -qx "$(basename "$planted")" "$tmp/home/shm" && fail "the program sees a file of the caller's /dev/shm"
    grep -q '^jack_' "$tmp/home/shm" || fail "the run's JACK server keeps nothing in the program's /dev/shm"
    ;;
  timeout)
    "$here/run-app.sh" --program "$program" --timeout 4 --wait-for 'never written' >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 1 ] || fail "runner exited $status, expected the time-out status 1"
    all_gone
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
