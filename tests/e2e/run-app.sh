#!/usr/bin/env bash
# Runs the program end to end on a private display and a private dummy JACK server.
#
#   run-app.sh --program PATH [--wait-for REGEX] [--timeout SECONDS]
#              [--screenshot FILE] [--home DIR] [--size WxH] [--no-jack]
#              [--before-start COMMAND] [--when-started COMMAND] [--settle SECONDS]
#              [--before-close COMMAND] [--runtime DIR]
#              [--close-with HELPER] [--artefacts DIR] [--realtime] [--wm] [--scale N]
#              [NAME=VALUE ...] [-- ARGS...]
#
# Starts Xvfb and `jackd -d dummy` under names of its own (no JACK server with --no-jack:
# the program then finds none), runs the program with a private HOME (a new temporary one
# unless --home is given) and the given JORV_ variables, waits until a line of the
# program's "diagnostics.log" matches REGEX, takes a screenshot, and stops everything it
# started by process id.
#
# Runs go side by side, so a run shares nothing with another: the display number comes from
# Xvfb, the run has a /dev/shm of its own (JACK's sockets and registry, see `own_shm`), the
# JACK server's name is new for every run (never one a killed server left in JACK's
# registry), and the program gets a runtime folder of its own (XDG_RUNTIME_DIR, where it
# keeps its temporary files) unless --runtime names one, or none when the caller has none.
# Outside tests/support/with-keyring.sh (JORV_KEYRING_TEST=1) the program sees no session
# bus, so no run reaches the keyring of the desktop it was started from. When JACK's
# registry is full of live servers, the run waits (up to 90 seconds) for one to stop.
#
# --before-start runs COMMAND (with bash) once the display and JACK are up, before the
# program starts: a client that must feed the program from its first block starts there.
# --when-started runs COMMAND (with bash) once the program's launch line is in the log and
# its main window is shown, before waiting on; --settle then checks that the program is still
# running SECONDS after the line was seen. --close-with asks the program's window to close the
# way a window manager does (HELPER is the wm-close helper), after --before-close's COMMAND,
# and waits for the program to end. The commands, the screenshot and the close request all
# wait (within the time-out) for the main window to be shown at its real size: on a loaded
# machine it is mapped seconds after the launch line, and a click or a close request sent
# earlier reaches no window. The screenshot also waits (within 20 seconds) for the window's
# first paint. When the program does not end after the close request, the
# windows on the display and the program's threads (with gdb, where installed) are kept in
# "hang.log". Commands see DISPLAY, JACK_DEFAULT_SERVER, JORV_E2E_HOME and
# JORV_E2E_PID. --artefacts keeps the logs there. --realtime runs the JACK server with
# real-time scheduling (it needs the right to, as root has), so its clients' process threads,
# the program's audio callback among them, get it too. --wm runs a window manager (openbox) on
# the display before the program starts; --scale N serves a desktop scale of N through
# XSETTINGS (xsettingsd: Gdk/WindowScalingFactor N, Xft/DPI N x 96).
# Prints "pids: XVFB JACKD PROGRAM" so callers can check they are gone, and
# "exit: STATUS" when the program ended after --close-with.
# Exit: 0 line seen (and the program ended after --close-with); 1 time-out (or the main
# window was not shown in time); 2 program
# ended first; 3 could not start the display or JACK; 4 the program did not end when its
# window was closed; 5 a command failed (or the close request could not be sent).
set -uo pipefail
# shellcheck source=e2e-common.sh
source "$(dirname "$0")/e2e-common.sh"
own_shm "$0" "$@"

launch="^.{19}  ---- Jorv Studio "
program="" pattern="$launch" timeout=30 shot="" home="" size="1600x1000" before_start=""
jack=1 started="" settle="" before_close="" closer="" artefacts="" wm=0 scale="" runtime=""
# JORV_E2E_REALTIME=1 asks for --realtime in every run, where this user may.
realtime=0
if [ "${JORV_E2E_REALTIME:-0}" = 1 ] && chrt -f 1 true 2>/dev/null; then realtime=1; fi
envs=() args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --wait-for) pattern="$2"; shift 2 ;;
    --timeout) timeout="$2"; shift 2 ;;
    --screenshot) shot="$2"; shift 2 ;;
    --home) home="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --no-jack) jack=0; shift ;;
    --before-start) before_start="$2"; shift 2 ;;
    --when-started) started="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --before-close) before_close="$2"; shift 2 ;;
    --close-with) closer="$2"; shift 2 ;;
    --artefacts) artefacts="$2"; shift 2 ;;
    --realtime) realtime=1; shift ;;
    --wm) wm=1; shift ;;
    --scale) scale="$2"; shift 2 ;;
    --runtime) runtime="$2"; shift 2 ;;
    JORV_*=*) envs+=("$1"); shift ;;
    --) shift; args=("$@"); break ;;
    *) echo "run-app: unknown argument $1" >&2; exit 3 ;;
  esac
done
[ -x "$program" ] || { echo "run-app: no program at '$program'" >&2; exit 3; }
# A close helper that is not there would send no close request, and the program left running
# would read as a program that ignores one.
[ -z "$closer" ] || [ -x "$closer" ] || { echo "run-app: no close helper at '$closer'" >&2; exit 3; }

own_home=0
if [ -z "$home" ]; then home="$(mktemp -d -t jorv-e2e-home.XXXXXX)"; own_home=1; fi
work="$(mktemp -d -t jorv-e2e.XXXXXX)"
xvfb_pid="" jack_pid="" app_pid="" ended_pid="" wm_pid="" xsettings_pid=""
log="$home/.config/Jorv Studio/diagnostics.log" # known before stop() can run

# The runtime folder: the one given, a private one in the work folder when the caller has
# one (it is shared by everything the user runs), or none when the caller has none.
if [ -n "$runtime" ]; then
  export XDG_RUNTIME_DIR="$runtime"
elif [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run"
fi
[ "${JORV_KEYRING_TEST:-0}" = 1 ] || unset DBUS_SESSION_BUS_ADDRESS

stop() {
  local pid
  if [ -n "$artefacts" ]; then
    mkdir -p "$artefacts"
    cp "$work"/*.log "$artefacts"/ 2>/dev/null
    [ -f "$log" ] && cp "$log" "$artefacts"/
  fi
  for pid in "$app_pid" "$jack_pid" "$wm_pid" "$xsettings_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null
    # A JACK server killed before it unregisters keeps its registry slot (jack-reclaim.sh):
    # it gets longer to stop in order.
    grace=50
    [ "$pid" = "$jack_pid" ] && grace=200
    for _ in $(seq "$grace"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # What a killed server and its clients leave in /dev/shm, where it is shared; the name is
  # this run's alone.
  [ -n "$jack_pid" ] && rm -f /dev/shm/jack_"$jack_name"_* /dev/shm/jack_sem.*_"$jack_name"_*
  rm -rf "$work"
  [ "$own_home" -eq 1 ] && rm -rf "$home"
}
trap stop EXIT
trap 'exit 130' INT TERM
note() { echo "$(date +%T.%N | cut -c1-12) run-app: $*" >>"$work/commands.log"; }

# A free display number, reported by Xvfb itself; nothing uses it before it takes connections.
start_display "$work" "${size}x24" || { echo "run-app: no display" >&2; exit 3; }

# The desktop's scale, served before any window exists; then the window manager, ready once
# it names itself on the root window.
if [ -n "$scale" ]; then
  printf 'Gdk/WindowScalingFactor %s\nXft/DPI %s\n' "$scale" $((scale * 96 * 1024)) >"$work/xsettingsd.conf"
  DISPLAY="$display" xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
  xsettings_pid=$!
  for _ in $(seq 100); do grep -q "Took ownership" "$work/xsettingsd.log" && break; sleep 0.1; done
  grep -q "Took ownership" "$work/xsettingsd.log" || { echo "run-app: xsettingsd did not start" >&2; cat "$work/xsettingsd.log" >&2; exit 3; }
fi
if [ "$wm" -eq 1 ]; then
  DISPLAY="$display" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
      && DISPLAY="$display" xprop -root _NET_WORKAREA 2>/dev/null | grep -q "= " && break
    sleep 0.1
  done
  DISPLAY="$display" xprop -root _NET_WORKAREA 2>/dev/null | grep -q "= " \
    || { echo "run-app: openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 3; }
fi

# A name no server ever had: a killed server keeps its name in JACK's registry until a server
# of that name starts (jack-reclaim.sh), and a name made of the process id alone could come
# back while another run reclaims it.
jack_name="jorv-e2e-$$-$(date +%s%N)"
start_jack() { # starts the dummy server; 0 once it answers
  local scheduling=(--no-realtime)
  [ "$realtime" -eq 1 ] && scheduling=(--realtime -P 70)
  JACK_NO_AUDIO_RESERVATION=1 jackd "${scheduling[@]}" -n "$jack_name" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
  jack_pid=$!
  JACK_DEFAULT_SERVER="$jack_name" timeout 10 jack_wait -w -s "$jack_name" >/dev/null 2>&1
}
if [ "$jack" -eq 1 ]; then
  # Every slot of JACK's registry may be held: by servers that were killed (freed here) or by
  # live ones of other runs, which free theirs as their runs end.
  registry_until=$((SECONDS + 90))
  until start_jack; do
    grep -q "Too many servers" "$work/jack.log" && [ $SECONDS -lt $registry_until ] \
      || { echo "run-app: jackd did not start" >&2; cat "$work/jack.log" >&2; exit 3; }
    kill -KILL "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; jack_pid=""
    note "JACK's registry is full: freeing dead servers' slots, then trying again"
    "$(dirname "$0")/jack-reclaim.sh" >>"$work/commands.log" 2>&1
    sleep 1
  done
else
  jack_name="jorv-e2e-none-$$" # a server nobody runs
fi

if [ -n "$before_start" ]; then
  DISPLAY="$display" JACK_DEFAULT_SERVER="$jack_name" JORV_E2E_HOME="$home" \
    bash -c "$before_start" >>"$work/commands.log" 2>&1 \
    || { echo "run-app: command failed: $before_start" >&2; tail -n 20 "$work/commands.log" >&2; exit 5; }
fi

env HOME="$home" DISPLAY="$display" JACK_DEFAULT_SERVER="$jack_name" JACK_NO_AUDIO_RESERVATION=1 \
  "${envs[@]}" "$program" "${args[@]}" >"$work/program.log" 2>&1 &
app_pid=$!

run_command() { # COMMAND: runs it with the program's surroundings; 5 when it fails
  DISPLAY="$display" JACK_DEFAULT_SERVER="$jack_name" JORV_E2E_HOME="$home" JORV_E2E_PID="$app_pid" \
    bash -c "$1" >>"$work/commands.log" 2>&1 || { echo "run-app: command failed: $1" >&2; tail -n 20 "$work/commands.log" >&2; return 5; }
}

# Waits, within the time-out, for the main window to be shown at its real size (once).
shown=0
await_window() {
  [ "$shown" -eq 1 ] && return 0
  local left=$((deadline - SECONDS))
  [ "$left" -ge 1 ] || left=1
  if DISPLAY="$display" mainwindow "$left" 2>>"$work/commands.log"; then
    shown=1
    note "main window $win shown at ${X},${Y} ${WIDTH}x${HEIGHT}"
    return 0
  fi
  kill -0 "$app_pid" 2>/dev/null || return 2
  no_window=1
  return 1
}
no_window=0

# Waits (within 20 seconds) for the main window's first paint: a window that is mapped but not
# yet painted shows one flat colour, and on a loaded machine the first paint comes seconds
# after the window is mapped. The wait ends once the window's area holds more than one colour.
await_paint() {
  local until=$((SECONDS + 20)) spread
  while :; do
    spread=$(DISPLAY="$display" import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage png:- 2>/dev/null \
      | identify -format '%[fx:standard_deviation]' - 2>/dev/null)
    if awk -v s="${spread:-0}" 'BEGIN { exit !(s > 0.01) }'; then
      note "main window painted"
      return 0
    fi
    [ $SECONDS -lt $until ] || break
    sleep 0.2
  done
  note "main window still one colour (deviation ${spread:-unknown}) after 20 s"
  return 1
}

# What a program that did not end was doing: the windows on its display and its threads.
diagnose() {
  {
    echo "--- windows on the display"
    DISPLAY="$display" xwininfo -root -tree 2>&1 | grep -E '^ +0x[0-9a-f]+ "' | head -n 60
    if command -v gdb >/dev/null 2>&1; then
      echo "--- the program's threads"
      timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)'
    fi
  } >"$work/hang.log" 2>&1
}

status=1
deadline=$((SECONDS + timeout))
[ -n "$started" ] && started_pending=1 || started_pending=0
while [ $SECONDS -lt $deadline ]; do
  if [ "$started_pending" -eq 1 ] && [ -f "$log" ] && grep -Eq -- "$launch" "$log"; then
    started_pending=0
    await_window || { status=$?; break; }
    run_command "$started" || { status=5; break; }
  fi
  if [ "$started_pending" -eq 0 ] && [ -f "$log" ] && grep -Eq -- "$pattern" "$log"; then status=0; break; fi
  if ! kill -0 "$app_pid" 2>/dev/null; then status=2; break; fi
  sleep 0.2
done

if [ $status -eq 0 ] && { [ -n "$shot" ] || [ -n "$closer" ] || [ -n "$before_close" ]; }; then
  await_window
  status=$?
fi

if [ $status -eq 0 ] && [ -n "$settle" ]; then
  sleep "$settle"
  kill -0 "$app_pid" 2>/dev/null || status=2
fi

if [ -n "$shot" ] && [ $status -eq 0 ]; then
  await_paint
  DISPLAY="$display" import -window root "$shot" 2>/dev/null || echo "run-app: screenshot failed" >&2
fi

if [ $status -eq 0 ] && [ -n "$closer" ]; then
  if [ -n "$before_close" ]; then run_command "$before_close" || status=5; fi
  if [ $status -eq 0 ]; then
    note "asking the main window to close"
    DISPLAY="$display" "$closer" "Jorv Studio" >>"$work/commands.log" 2>&1
    sent=$?
    if [ $sent -eq 0 ]; then
      for _ in $(seq $((timeout * 5))); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
    fi
    if [ $sent -ne 0 ]; then
      status=5
      note "the close request was not sent: $closer ended with status $sent"
      echo "run-app: the close request was not sent ($closer ended with status $sent)" >&2
      tail -n 5 "$work/commands.log" >&2
    elif kill -0 "$app_pid" 2>/dev/null; then
      status=4
      note "the program is still running"
      diagnose
    else
      wait "$app_pid"; code=$?; echo "exit: $code"; ended_pid="$app_pid"; app_pid=""
      note "the program ended with status $code"
    fi
  fi
fi

echo "pids: $xvfb_pid $jack_pid ${app_pid:-$ended_pid}"
case $status in
  0) echo "run-app: seen: $(grep -E -m1 -- "$pattern" "$log")" ;;
  1) if [ "$no_window" -eq 1 ]; then echo "run-app: the main window was not shown within ${timeout}s" >&2
     else echo "run-app: timed out after ${timeout}s waiting for /$pattern/" >&2; fi ;;
  2) echo "run-app: program ended before the line appeared, or soon after" >&2; tail -n 20 "$work/program.log" >&2 ;;
  4) echo "run-app: the program did not end when its window was closed" >&2; cat "$work/commands.log" >&2
     [ -s "$work/hang.log" ] && head -n 200 "$work/hang.log" >&2 ;;
esac
[ -f "$log" ] && { echo "--- diagnostics.log"; cat "$log"; }
exit $status
