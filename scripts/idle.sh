#!/usr/bin/env bash
# What the real program costs the machine when it has little or nothing to do.
#
#   scripts/idle.sh [ARTEFACTS]          IDLE_SECONDS (60) a state, IDLE_SETTLE (5)
#
# Builds the program and its helpers in build/, writes a small session with the program's
# own writers (jorv_soak_project --idle: kick, snare and hat one-shots with patterns, four
# loops and a polyphonic pad synth, eight players in all), and runs the program under Xvfb
# with a dummy JACK server (48 kHz, 256-frame blocks) and a private HOME
# (tests/e2e/run-app.sh), three times: with an empty new project; with the session opened
# and stopped, then minimized (iconified the way a window manager does it); with the
# session opened and every player started (the JORV_AUTOPLAY hook), then minimized. As
# root, the JACK server and with it the audio callback run with real-time scheduling, as in
# the soak run.
#
# In each state, IDLE_SETTLE seconds after it is reached, it measures for IDLE_SECONDS: the
# process's processor time as a share of one core, each thread's (by its name, kernel id
# and scheduling policy), and the resident memory at the end. Also the machine's load
# average at the start and the end. Kept in ARTEFACTS (default build/idle-artefacts):
# idle.txt (the report), each run's log, screenshots. Exit 0 when every state was measured
# and every run quit cleanly. Not part of the test command.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
artefacts="${1:-$root/build/idle-artefacts}"
seconds="${IDLE_SECONDS:-60}"
settle="${IDLE_SETTLE:-5}"
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "idle: IDLE_SECONDS must be a whole number of seconds" >&2; exit 2; }
[[ "$settle" =~ ^[0-9]+$ ]] || { echo "idle: IDLE_SETTLE must be a whole number of seconds" >&2; exit 2; }
build="$root/build"
e2e="$root/tests/e2e"
# shellcheck source=../tests/e2e/e2e-common.sh
source "$e2e/e2e-common.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
fi
nice cmake --build "$build" -j4 --target jorv-studio jorv_soak_project jorv_e2e_wmclose || exit 1
program="$build/app/jorv-studio"
[ -x "$program" ] || program="$(built "$build" jorv-studio)"
wmclose="$(built "$build" jorv_e2e_wmclose)"
writer="$(built "$build" jorv_soak_project)"

tmp="$(e2e_scratch idle)" || exit 1
trap 'rm -rf "$tmp"' EXIT
rm -rf "$artefacts"
mkdir -p "$artefacts"
project="$("$writer" --idle "$tmp/session")" || fail "could not write the idle session"
report="$artefacts/idle.txt"
: >"$report"
say() { echo "$*" | tee -a "$report"; }

realtime=()
if [ "$(id -u)" -eq 0 ]; then
  realtime=(--realtime)
  say "idle: JACK and the audio callback run with real-time scheduling"
else
  say "idle: not root: JACK runs without real-time scheduling"
fi
say "idle: $seconds s a state (after $settle s to settle) on $(nproc) cores, load at start $(machine_load)"

# The measurement, run beside the program: `measure STATE` appends the process's and each
# thread's processor time over IDLE_SECONDS (in nanoseconds from schedstat where the kernel
# keeps it, else in clock ticks from stat) and the resident memory to the report.
cat >"$tmp/measure.py" <<'PY'
import os, sys, time
state, seconds, pid, report = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
tick = 1e9 / os.sysconf("SC_CLK_TCK")
POLICIES = {0: "OTHER", 1: "FIFO", 2: "RR", 3: "BATCH", 5: "IDLE"}

def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None

def stat_fields(path):
    text = read(path)
    if text is None:
        return None
    # the name may hold spaces and parentheses: the fields start after its last ')'
    return text[text.rfind(")") + 2:].split()

def cpu_ns(base):
    sched = read(base + "/schedstat")
    if sched:
        return int(sched.split()[0])
    fields = stat_fields(base + "/stat")
    return None if fields is None else (int(fields[11]) + int(fields[12])) * tick

def threads():
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        base = f"/proc/{pid}/task/{tid}"
        ns = cpu_ns(base)
        fields = stat_fields(base + "/stat")
        name = (read(base + "/comm") or "?").strip()
        if ns is not None and fields is not None:
            out[tid] = (name, POLICIES.get(int(fields[38]), fields[38]), ns)
    return out

def process_ns():
    # the whole process: its live threads and the ones that ended
    fields = stat_fields(f"/proc/{pid}/stat")
    return None if fields is None else (int(fields[11]) + int(fields[12])) * tick

start_wall = time.monotonic()
start_threads, start_process = threads(), process_ns()
time.sleep(seconds)
end_threads, end_process = threads(), process_ns()
wall = (time.monotonic() - start_wall) * 1e9
rss = next((l.split()[1] for l in (read(f"/proc/{pid}/status") or "").splitlines() if l.startswith("VmRSS:")), None)
if end_process is None or rss is None:
    sys.exit(f"the program ended while '{state}' was measured")

share = lambda ns: 100.0 * ns / wall
own = sum(max(0, ns - start_threads.get(tid, (None, None, 0))[2]) for tid, (_, _, ns) in end_threads.items())
lines = [f"{state}: process {share(max(own, end_process - start_process)):.2f} % of a core, "
         f"resident {int(rss) / 1024:.1f} MiB, {len(end_threads)} threads"]
rows = sorted(((share(max(0, ns - start_threads.get(tid, (None, None, 0))[2])), name, tid, policy)
               for tid, (name, policy, ns) in end_threads.items()), reverse=True)
for pct, name, tid, policy in rows:
    lines.append(f"  {pct:6.2f} %  {name} ({tid}, SCHED_{policy})")
with open(report, "a") as f:
    f.write("\n".join(lines) + "\n")
PY
export IDLE_MEASURE="python3 $tmp/measure.py" IDLE_SECONDS="$seconds" IDLE_REPORT="$report"
# Beside the program, over the same seconds and on the same JACK server, a client that only
# copies its input to its output (jack_thru) is measured too: on a virtual machine the host's
# pauses are charged to whichever thread runs, and a real-time client woken every block is
# charged its share of them. What that client reads is the floor of any JACK client here.
reference_client="$(command -v jack_thru || true)"
[ -n "$reference_client" ] || say "idle: jack_thru not found: no reference client is measured"
export IDLE_REFERENCE="$reference_client"
measure() { # STATE: the command string that measures it once it has settled
  printf 'sleep %s; idle_reference %q' "$settle" "$1"
}
# idle_reference STATE: measures the program in STATE, and the reference client beside it.
idle_reference_fn='idle_reference() {
  local ref="" ref_pid=""
  if [ -n "$IDLE_REFERENCE" ]; then
    "$IDLE_REFERENCE" "idle-reference-$$" >/dev/null 2>&1 &
    ref_pid=$!
    for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q "^idle-reference-$$:" && break; sleep 0.1; done
    $IDLE_MEASURE "$1 (reference: jack_thru)" "$IDLE_SECONDS" "$ref_pid" "$IDLE_REPORT.ref" &
    ref=$!
  fi
  $IDLE_MEASURE "$1" "$IDLE_SECONDS" "$JORV_E2E_PID" "$IDLE_REPORT"
  local status=$?
  if [ -n "$ref" ]; then
    wait "$ref"
    kill "$ref_pid" 2>/dev/null
    wait "$ref_pid" 2>/dev/null
    head -n 2 "$IDLE_REPORT.ref" >>"$IDLE_REPORT"
    rm -f "$IDLE_REPORT.ref"
  fi
  return $status
}'

problems=()
# run NAME WAIT_FOR MEASURE_COMMAND [JORV_...=VALUE ...]: one run of the program, measured by
# the command once WAIT_FOR's line is in its log, then closed the way a window manager does.
run() {
  local name="$1" pattern="$2" command="$3" home="$tmp/home-$1"
  shift 3
  mkdir -p "$home"
  echo "idle: $name ..."
  "$e2e/run-app.sh" --program "$program" --home "$home" --timeout 120 "${realtime[@]}" \
    --wait-for "$pattern" --screenshot "$artefacts/$name.png" --close-with "$wmclose" \
    --before-close "$drive_common
$idle_reference_fn
$command
($dont_save) &" --artefacts "$artefacts/$name" JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 "$@" >"$tmp/$name.out" 2>&1
  local status=$?
  [ $status -eq 0 ] || problems+=("the $name run's runner exited $status ($(grep -m1 'run-app:' "$tmp/$name.out"))")
  grep -qx 'exit: 0' "$tmp/$name.out" || problems+=("the $name run did not quit with status 0")
  grep -E "${stamp}audio: callback " "$home/.config/Jorv Studio/diagnostics.log" 2>/dev/null | head -n 1 | cut -c22- \
    | sed "s/^/idle: $name: /"
}

run empty "audio: callback " "$(measure "empty new project")"
run stopped "project: opened idle\.jorv$" "$(measure "loaded, stopped")
win=\$(\"$wmclose\" --iconify 'Jorv Studio' | sed -n 's/^wmclose: iconified window //p')
[ -n \"\$win\" ] || { echo 'the main window could not be minimized' >&2; exit 1; }
echo \"minimized: window \$win\"
$(measure "minimized, stopped")
\"$wmclose\" --restore \"\$win\"
# shown again, and a moment for the framework to take it in before the close request
for _ in \$(seq 50); do xdotool search --onlyvisible --name '^Jorv Studio\$' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 1" JORV_OPEN="$project"
run playing "project: opened idle\.jorv$" "$(measure "playing")
win=\$(\"$wmclose\" --iconify 'Jorv Studio' | sed -n 's/^wmclose: iconified window //p')
[ -n \"\$win\" ] || { echo 'the main window could not be minimized' >&2; exit 1; }
echo \"minimized: window \$win\"
$(measure "minimized, playing")
\"$wmclose\" --restore \"\$win\"
for _ in \$(seq 50); do xdotool search --onlyvisible --name '^Jorv Studio\$' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 1" JORV_OPEN="$project" JORV_AUTOPLAY=1

say "idle: load at end $(machine_load)"
cat "$report" | grep -v '^idle: ' || true
for state in "empty new project" "loaded, stopped" "minimized, stopped" "playing" "minimized, playing"; do
  grep -q "^$state: process " "$report" || problems+=("'$state' was not measured")
done
if [ ${#problems[@]} -gt 0 ]; then
  printf 'idle: FAIL: %s\n' "${problems[@]}" | tee -a "$report"
  echo "idle: artefacts in $artefacts"
  exit 1
fi
echo "idle: done; artefacts in $artefacts"
