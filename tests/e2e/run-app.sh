#!/usr/bin/env bash
# Runs the program end to end on a private display and a private dummy JACK server.
#
#   run-app.sh --program PATH [--wait-for REGEX] [--timeout SECONDS]
#              [--screenshot FILE] [--home DIR] [--size WxH] [NAME=VALUE ...] [-- ARGS...]
#
# Starts Xvfb and `jackd -d dummy` under names of its own, runs the program with a
# private HOME (a new temporary one unless --home is given) and the given JORV_
# variables, waits until a line of the program's "diagnostics.log" matches REGEX,
# takes a screenshot, and stops everything it started by process id.
# Prints "pids: XVFB JACKD PROGRAM" so callers can check they are gone.
# Exit: 0 line seen; 1 time-out; 2 program ended first; 3 could not start the display or JACK.
set -uo pipefail

program="" pattern="^.{19}  ---- Jorv Studio " timeout=30 shot="" home="" size="1600x1000"
envs=() args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --wait-for) pattern="$2"; shift 2 ;;
    --timeout) timeout="$2"; shift 2 ;;
    --screenshot) shot="$2"; shift 2 ;;
    --home) home="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    JORV_*=*) envs+=("$1"); shift ;;
    --) shift; args=("$@"); break ;;
    *) echo "run-app: unknown argument $1" >&2; exit 3 ;;
  esac
done
[ -x "$program" ] || { echo "run-app: no program at '$program'" >&2; exit 3; }

own_home=0
if [ -z "$home" ]; then home="$(mktemp -d -t jorv-e2e-home.XXXXXX)"; own_home=1; fi
work="$(mktemp -d -t jorv-e2e.XXXXXX)"
xvfb_pid="" jack_pid="" app_pid=""

stop() {
  local pid
  for pid in "$app_pid" "$jack_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
  [ "$own_home" -eq 1 ] && rm -rf "$home"
}
trap stop EXIT
trap 'exit 130' INT TERM

# A free display number, reported by Xvfb itself.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "run-app: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 3; }
display=":$(tr -d '[:space:]' <"$work/display")"

jack_name="jorv-e2e-$$"
JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$jack_name" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
jack_pid=$!
if ! JACK_DEFAULT_SERVER="$jack_name" timeout 10 jack_wait -w -s "$jack_name" >/dev/null 2>&1; then
  echo "run-app: jackd did not start" >&2; cat "$work/jack.log" >&2; exit 3
fi

log="$home/.config/Jorv Studio/diagnostics.log"
env HOME="$home" DISPLAY="$display" JACK_DEFAULT_SERVER="$jack_name" JACK_NO_AUDIO_RESERVATION=1 \
  "${envs[@]}" "$program" "${args[@]}" >"$work/program.log" 2>&1 &
app_pid=$!

status=1
deadline=$((SECONDS + timeout))
while [ $SECONDS -lt $deadline ]; do
  if [ -f "$log" ] && grep -Eq -- "$pattern" "$log"; then status=0; break; fi
  if ! kill -0 "$app_pid" 2>/dev/null; then status=2; break; fi
  sleep 0.2
done

if [ -n "$shot" ] && [ $status -eq 0 ]; then
  sleep 0.5 # let the first paint reach the screen
  DISPLAY="$display" import -window root "$shot" 2>/dev/null || echo "run-app: screenshot failed" >&2
fi

echo "pids: $xvfb_pid $jack_pid $app_pid"
case $status in
  0) echo "run-app: seen: $(grep -E -m1 -- "$pattern" "$log")" ;;
  1) echo "run-app: timed out after ${timeout}s waiting for /$pattern/" >&2 ;;
  2) echo "run-app: program ended before the line appeared" >&2; tail -n 20 "$work/program.log" >&2 ;;
esac
[ -f "$log" ] && { echo "--- diagnostics.log"; cat "$log"; }
exit $status
