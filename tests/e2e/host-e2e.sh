#!/usr/bin/env bash
# End-to-end proofs of the program as a whole: it starts, sounds, records the master and
# ends in order.
#
#   host-e2e.sh bounce   PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     Under Xvfb with a dummy JACK server of its own: a tone client feeds the program's
#     inputs, routed live to a player by a saved "inputs.json"; the program must log the
#     JACK device, sound through JACK (its outputs are recorded), record the master for two
#     seconds through JORV_BOUNCE into a whole 24-bit stereo WAV with its 5 ms fades, quit
#     when its window is closed as a window manager closes it, and log its last line.
#   host-e2e.sh realtime PROGRAM ARTEFACTS WMCLOSE
#     As root (skipped otherwise), under a dummy JACK server that runs real-time: the line
#     after the device's says the callback runs real-time by JACK on locked memory, a thread
#     of the program runs SCHED_FIFO indeed, no thread's stack was made resident whole by
#     the lock, the program's own image (code, constants, static data) is resident and locked
#     whole, so code the callback first runs late finds its page present, and the host's
#     timing line at quit counts the page faults after the first second.
#   host-e2e.sh nodevice PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     Under Xvfb with no JACK server (skipped on a machine with a sound card): the program
#     stays up, says that it has no audio device, shows it at the foot of the Settings menu
#     (kept as a screenshot), refuses a second copy for the same user, and quits in order.
#   host-e2e.sh headless PROGRAM ARTEFACTS
#     With no display, no session bus and no audio server: the dry run ends by itself with
#     its report, and the normal mode ends at once with a clear message and status 1.
#
# Screenshots and logs are kept in ARTEFACTS. Exit 0 pass, 1 fail, 77 skipped.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="${4:-}" wavcheck="${5:-}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
tmp="$(e2e_scratch host)" || exit 1
tone_pid=""
cleanup() {
  [ -n "$tone_pid" ] && kill "$tone_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
rm -rf "$artefacts"
mkdir -p "$artefacts"

dot=$'\xc2\xb7'
line_of() { grep -En -m1 -- "$stamp$1" "$log" | cut -d: -f1; }
all_gone() {
  local pid
  for pid in $(grep -m1 '^pids:' "$tmp/out" | cut -d' ' -f2-); do
    kill -0 "$pid" 2>/dev/null && fail "process $pid still running after the runner ended"
  done
  return 0
}

case "$mode" in
  bounce)
    home="$tmp/home"
    log="$home/.config/Jorv Studio/diagnostics.log"
    mkdir -p "$home/.config/Jorv Studio" "$home/out"
    # Device inputs 1-2 live into player 0, saved for the JACK input device "system".
    cat >"$home/.config/Jorv Studio/inputs.json" <<'JSON'
{"defaultFirst": 0, "defaultStereo": true, "deviceName": "system", "deviceInputs": 2,
 "links": [{"player": 0, "follows": true, "first": -1, "stereo": false, "gainDb": 0, "live": true, "channel": false}]}
JSON
    bounce="$home/out/bounce.wav"
    # The tone runs before the program starts and is connected the moment the program's
    # inputs exist: the take starts three seconds after start-up, and on a loaded machine
    # the window shows later than that, so a tone started once it shows would leave the
    # take's first blocks silent.
    tone='jack_simple_client >/dev/null 2>&1 &
echo $! >"$JORV_E2E_HOME/tone.pid"
(for _ in $(seq 1200); do
  ports=$(jack_lsp 2>/dev/null)
  grep -qx "Jorv Studio:in_2" <<<"$ports" && grep -qx "jack_simple_client:output2" <<<"$ports" && break
  sleep 0.05
done
jack_connect jack_simple_client:output1 "Jorv Studio:in_1"
jack_connect jack_simple_client:output2 "Jorv Studio:in_2"
echo "tone: connected $(date +%T.%N | cut -c1-12)") >>"$JORV_E2E_HOME/tone.log" 2>&1 &'
    started='jack_rec -f "$JORV_E2E_HOME/heard.wav" -d 1 -b 16 "Jorv Studio:out_1" "Jorv Studio:out_2" >/dev/null'
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --wait-for "bounce: saved bounce\.wav$" --screenshot "$artefacts/main-window.png" \
      --before-start "$tone" --when-started "$started" --close-with "$wmclose" --artefacts "$artefacts" \
      JORV_BOUNCE="2:$bounce" JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ -f "$home/tone.pid" ] && tone_pid="$(cat "$home/tone.pid")"
    cp "$home/tone.log" "$artefacts/" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -q "^tone: connected" "$home/tone.log" 2>/dev/null || fail "the tone was not connected to the program's inputs"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    all_gone

    has "audio: 48000 Hz $dot block 256 fr \(5\.3 ms\) $dot output latency [0-9]+ fr \([0-9]+\.[0-9] ms\) $dot system$"
    has "---- Jorv Studio 0\.2\.0 \(app, x86_64\) on .* $dot test hooks on$"
    [ "$(line_of "audio: ")" -lt "$(line_of "---- Jorv Studio")" ] || fail "the device line must come before the launch line"
    # This server runs without real-time scheduling, and the line after the device's says so.
    has "audio: callback not real-time: the JACK server runs without real-time scheduling \(SCHED_OTHER\) $dot memory (locked|not locked: .*)$"
    [ "$(line_of "audio: callback")" -gt "$(line_of "audio: 48000 Hz")" ] || fail "the callback's line must come after the device line"
    has "bounce: recording$"
    has "master record: started $dot 48000 Hz $dot /.*/Jorv Studio master [0-9-]+ [0-9-]+\.wav$"
    # Two seconds of wall clock between two message-loop timers; on a loaded machine the
    # dummy server (not real-time) delivers fewer blocks in that time, never more.
    has "master record: [0-9]+\.[0-9]{2} s $dot dropped 0\.0 ms $dot /"
    has "bounce: take (0\.[5-9][0-9]|1\.[0-9][0-9]|2\.[0-4][0-9]) s, dropped 0\.0 ms$"
    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    last_is "quit: device closed, shutdown complete"
    grep -q "quit: master take kept" "$log" && fail "the take was delivered, nothing should be kept at quit"

    # The take was made in a private folder, never in the shared /tmp.
    take="$(grep -Eo "master record: started $dot 48000 Hz $dot .*" "$log" | head -n1 | sed "s/^master record: started $dot 48000 Hz $dot //")"
    folder="$(dirname "$take")"
    [ "$folder" != "/tmp" ] && [ "$folder" != "/var/tmp" ] || fail "the take was made in the shared $folder"
    [ "$(stat -c %a "$folder")" = "700" ] || fail "the take folder $folder is not private"

    cp "$bounce" "$artefacts/bounce.wav" 2>/dev/null
    "$wavcheck" "$bounce" 2 24 48000 "$seconds" 5 || fail "the bounced master take"
    [ -f "$home/heard.wav" ] || fail "nothing was recorded from the program's JACK outputs"
    cp "$home/heard.wav" "$artefacts/heard-through-jack.wav"
    "$wavcheck" "$home/heard.wav" 2 16 48000 0 0 || fail "the program's JACK outputs were silent"
    ;;

  realtime)
    if [ "$(id -u)" -ne 0 ]; then
      echo "SKIP: only root may run the JACK server real-time and lock the whole process here"
      exit 77
    fi
    home="$tmp/home"
    log="$home/.config/Jorv Studio/diagnostics.log"
    mkdir -p "$home"
    # Once the callback's line is in: its threads' scheduling classes and the memory figures.
    look='ps -L -o cls=,rtprio=,comm= -p "$JORV_E2E_PID" >"$JORV_E2E_HOME/threads.txt"
grep -E "^(VmSize|VmRSS|VmLck):" "/proc/$JORV_E2E_PID/status" >"$JORV_E2E_HOME/memory.txt"
cp "/proc/$JORV_E2E_PID/smaps" "$JORV_E2E_HOME/smaps.txt"'
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 --realtime \
      --wait-for "audio: callback " --settle 2 --before-close "$look" --close-with "$wmclose" \
      --screenshot "$artefacts/main-window.png" --artefacts "$artefacts" \
      JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    all_gone
    cp "$home/threads.txt" "$home/memory.txt" "$home/smaps.txt" "$artefacts/" 2>/dev/null
    cat "$home/threads.txt" "$home/memory.txt"

    has "audio: callback real-time \(SCHED_FIFO [0-9]+ by JACK\) $dot memory locked$"
    [ "$(line_of "audio: callback")" -gt "$(line_of "audio: 48000 Hz")" ] || fail "the callback's line must come after the device line"
    grep -Eq '^ *FF +[1-9][0-9]* ' "$home/threads.txt" || fail "no thread of the program runs SCHED_FIFO"
    # Locked as it is touched: the threads' stacks (anonymous mappings of RLIMIT_STACK's
    # size, as glibc gives threads by default) hold only what the threads used, not all of it.
    stack_kib="$(ulimit -s)"
    [ "$stack_kib" != "unlimited" ] || stack_kib=8192
    read -r stacks full < <(awk -v want="$stack_kib" '
      /^[0-9a-f]+-[0-9a-f]+ / { anon = (NF == 5); next }
      /^Size:/ { size = $2; next }
      /^Rss:/ { if (anon && size == want) { n++; if ($2 == size) f++ } }
      END { print n + 0, f + 0 }' "$home/smaps.txt")
    echo "thread stacks of ${stack_kib} kB: $stacks, wholly resident: $full"
    [ "$stacks" -gt 0 ] || fail "no thread stacks of ${stack_kib} kB found in the process's mappings"
    [ "$full" -eq 0 ] || fail "$full of $stacks thread stacks are wholly resident: the lock filled in what is untouched"
    # The program's own file mappings: every page resident and locked, not only the pages its
    # threads happened to reach in the start's first seconds. A locked mapping has "lo" among
    # its VmFlags (its Locked: figure is shared out among the processes that map the same
    # pages, so it is not compared).
    image="$(readlink -f "$program")"
    read -r size rss unlocked < <(awk -v image="$image" '
      /^[0-9a-f]+-[0-9a-f]+ / { mine = ($6 == image); next }
      mine && /^Size:/ { s += $2 } mine && /^Rss:/ { r += $2 }
      mine && /^VmFlags:/ { if (!/ lo /) u++ }
      END { print s + 0, r + 0, u + 0 }' "$home/smaps.txt")
    echo "program image: ${size} kB mapped, ${rss} kB resident, ${unlocked} of its mappings not locked"
    [ "$size" -gt 0 ] || fail "no mapping of $image found in the process's mappings"
    [ "$rss" -eq "$size" ] || fail "only ${rss} of the program image's ${size} kB are resident"
    [ "$unlocked" -eq 0 ] || fail "$unlocked mappings of the program image are not locked"
    has "audio: [0-9]+ blocks, .*, page faults after the first second [0-9]+$"
    last_is "quit: device closed, shutdown complete"
    ;;

  nodevice)
    if [ -r /proc/asound/cards ] && grep -Eq '^ *[0-9]+ ' /proc/asound/cards; then
      echo "SKIP: this machine has a sound card, so it cannot be shown to run without one"
      exit 77
    fi
    home="$tmp/home"
    log="$home/.config/Jorv Studio/diagnostics.log"
    mkdir -p "$home"
    # A second copy for the same user is refused, says so and ends.
    second="status=0; HOME=\"\$JORV_E2E_HOME\" timeout 30 '$program' >\"\$JORV_E2E_HOME/second.out\" 2>&1 || status=\$?
echo \$status >\"\$JORV_E2E_HOME/second.status\""
    # The window sits at 80, 80; its menu bar's "Settings" at about 60, 10 inside it.
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 60 --no-jack --settle 2 \
      --when-started "$second; sleep 1; xdotool mousemove 140 90 click 1; sleep 1" \
      --screenshot "$artefacts/settings-menu.png" --before-close 'xdotool key Escape; sleep 0.5' \
      --close-with "$wmclose" --artefacts "$artefacts" JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    all_gone
    has "audio: no audio device"
    [ "$(cat "$home/second.status")" = "1" ] || fail "a second copy for the same user was not refused"
    grep -q "Jorv Studio is already running for this user" "$home/second.out" || fail "the second copy said nothing"
    has "start: another copy is already running, this one ends$"
    [ "$(grep -c "quit: device closed" "$log")" = "1" ] || fail "the refused copy wrote a quit line"
    grep -Eq "${stamp}audio: [0-9]+ Hz" "$log" && fail "a device was opened"
    has "---- Jorv Studio 0\.2\.0 \(app, x86_64\) on .* $dot test hooks off$"
    last_is "quit: device closed, shutdown complete"
    [ -s "$artefacts/settings-menu.png" ] || fail "no screenshot"
    ;;

  headless)
    # The dry run: no display, no session bus, no audio server; it ends by itself.
    home="$tmp/dry"
    log="$home/.config/Jorv Studio/diagnostics.log"
    mkdir -p "$home"
    report="$tmp/reports/dry run.txt"
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$home" JACK_DEFAULT_SERVER="jorv-none-$$" \
      JORV_AI_DRY="$report" timeout 60 "$program" >"$tmp/dry.out" 2>&1
    status=$?
    cp "$tmp/dry.out" "$artefacts/dry-run.out"
    cp "$log" "$artefacts/dry-run-diagnostics.log" 2>/dev/null
    [ $status -ne 124 ] || fail "the dry run did not end by itself"
    [ $status -lt 128 ] || fail "the dry run crashed (status $status)"
    [ $status -eq 0 ] || fail "the dry run ended with status $status"
    head -n 1 "$report" | grep -q "Brief: \"dark disco with a bass that leads\"" || fail "no dry-run report"
    tail -n 1 "$report" | grep -qx $'===== done =====\r' || fail "the dry-run report does not end with its done block"
    last_is "quit: device closed, shutdown complete"

    # Its report on standard output, with a brief of its own.
    env -u DISPLAY HOME="$home" JACK_DEFAULT_SERVER="jorv-none-$$" JORV_AI_DRY=1 JORV_BUILD="slow dub" \
      timeout 60 "$program" >"$tmp/dry1.out" 2>"$tmp/dry1.err"
    status=$?
    [ $status -eq 0 ] || fail "the dry run to standard output ended with status $status"
    head -n 1 "$tmp/dry1.out" | grep -q 'Brief: "slow dub"' || fail "no report on standard output"
    tail -n 1 "$tmp/dry1.out" | grep -qx "===== done =====" || fail "the report on standard output is not whole"

    # The normal mode without a display: a clear message and status 1, never a crash.
    for display in "" ":4099"; do
      home="$tmp/normal$display"
      mkdir -p "$home"
      if [ -z "$display" ]; then
        env -u DISPLAY HOME="$home" timeout 60 "$program" >"$tmp/normal.out" 2>&1
      else
        env DISPLAY="$display" HOME="$home" timeout 60 "$program" >"$tmp/normal.out" 2>&1
      fi
      status=$?
      cat "$tmp/normal.out" >>"$artefacts/no-display.out"
      [ $status -eq 1 ] || fail "without a display ('$display') the program ended with status $status"
      grep -q "jorv-studio: no display: " "$tmp/normal.out" || fail "no message without a display ('$display')"
    done
    ;;

  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
