#!/usr/bin/env bash
# A soak run of the real program: a full session played for MINUTES.
#
#   scripts/soak.sh MINUTES [ARTEFACTS]
#
# Builds the program and its helpers in build/, writes a project with the program's own
# writers (jorv_soak_project: two loops, a one-shot, a slice player, two synths and a kit,
# each with an effect rack, and a scene grid whose first row is a song of four scenes), and
# runs the program under Xvfb with a dummy JACK server (48 kHz, 256-frame blocks) and a
# private HOME (tests/e2e/run-app.sh). The start-up hooks open the project and play the
# song row, which repeats and fires its scenes for as long as the run lasts. As root, the
# JACK server runs with real-time scheduling, and with it the program's audio callback, so
# that other work on a shared machine does not pass for the program's fault. At the end the
# window is closed the way a window manager closes it and the program must quit cleanly.
#
# Reports: the machine's load; the program's resident memory at start, after the first
# minute and at the end (sampled every 10 s into memory.tsv); the audio callback's blocks,
# dropped blocks (each: ran long, or started late), the worst callback against the block's
# budget and the device's xruns (the host's own timing line at quit); the scenes that
# landed; every warning in the log. Kept in ARTEFACTS (default build/soak-artefacts).
#
# Exit 0 when the run is clean: no block ran long, the worst callback is inside its budget,
# no warning, resident memory after the first minute grew by at most SOAK_MEMORY_MIB (4),
# and the program quit with status 0 and its last log line. Blocks that only started late
# are reported and do not fail the run. Not part of the test command.
set -uo pipefail
minutes="${1:-}"
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/soak.sh MINUTES [ARTEFACTS]" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
artefacts="${2:-$root/build/soak-artefacts}"
allowed_mib="${SOAK_MEMORY_MIB:-4}"
build="$root/build"
e2e="$root/tests/e2e"

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
fi
nice cmake --build "$build" -j4 --target jorv-studio jorv_soak_project jorv_e2e_wmclose || exit 1
# shellcheck source=../tests/e2e/e2e-common.sh
source "$e2e/e2e-common.sh"
program="$build/app/jorv-studio"
[ -x "$program" ] || program="$(built "$build" jorv-studio)"
wmclose="$(built "$build" jorv_e2e_wmclose)"
writer="$(built "$build" jorv_soak_project)"

tmp="$(mktemp -d -t jorv-soak.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
rm -rf "$artefacts"
mkdir -p "$artefacts"
home="$tmp/home"
mkdir -p "$home"
log="$home/.config/Jorv Studio/diagnostics.log"

project="$("$writer" "$home/soak")" || fail "could not write the soak project"
cp "$project" "$artefacts/"

realtime=()
if [ "$(id -u)" -eq 0 ]; then
  realtime=(--realtime)
  echo "soak: JACK and the audio callback run with real-time scheduling (SCHED_FIFO 70)"
else
  echo "soak: not root: JACK runs without real-time scheduling; late starts are likelier"
fi
echo "soak: $minutes min on $(nproc) cores, load at start $(machine_load)"

# Samples the program's resident memory, the machine's load and the processor time the
# machine's hypervisor took from it (steal, in the kernel's ticks, all processors) every 10 s
# while it runs, and once more just before the window is closed (the last sample: "at the end").
export SOAK_MEMORY="$artefacts/memory.tsv"
sample='rss=$(awk "/^VmRSS:/ {print \$2}" "/proc/$JORV_E2E_PID/status" 2>/dev/null)
  [ -n "$rss" ] && printf "%d\t%s\t%s\t%s\n" $(($(date +%s) - $(cat "$SOAK_MEMORY.t0"))) "$rss" "$(cut -d" " -f1 /proc/loadavg)" "$(awk "/^cpu / {print \$9 \" \" \$2+\$3+\$4+\$5+\$6+\$7+\$8+\$9; exit}" /proc/stat)" >>"$SOAK_MEMORY"'
sampler='date +%s >"$SOAK_MEMORY.t0"
printf "seconds\trss_kib\tload1\tsteal total_ticks\n" >"$SOAK_MEMORY"
( while kill -0 "$JORV_E2E_PID" 2>/dev/null && [ ! -e "$SOAK_MEMORY.closing" ]; do
    '"$sample"'
    sleep 10
  done ) >/dev/null 2>&1 &'
closing='touch "$SOAK_MEMORY.closing"; '"$sample"'; ('"$dont_save"') &'

"$e2e/run-app.sh" --program "$program" --home "$home" --timeout 120 "${realtime[@]}" \
  --when-started "$sampler" --wait-for "scenes: 1:1 landed on bar [0-9]+$" --settle $((minutes * 60)) \
  --screenshot "$artefacts/soak.png" --close-with "$wmclose" --before-close "$closing" \
  --artefacts "$artefacts/run" \
  JORV_OPEN="$project" JORV_SONG_PLAY="0@1500" JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/run" 2>&1
status=$?
grep -v '^[0-9]\{4\}-' "$tmp/run" | grep -v '^--- diagnostics.log' >"$artefacts/runner.txt"
cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
rm -f "$SOAK_MEMORY.closing"
echo "soak: load at end $(machine_load)"

problems=()
[ $status -eq 0 ] || problems+=("the runner exited $status ($(grep -m1 'run-app:' "$tmp/run"))")
grep -qx 'exit: 0' "$tmp/run" || problems+=("the program did not quit with status 0")
[ -f "$log" ] || fail "the program wrote no log"
last="$(tail -n 1 "$log" | cut -c22-)"
[ "$last" = "quit: device closed, shutdown complete" ] || problems+=("last log line: '$last'")

# Memory: at start (first sample), after the first minute, at the end.
python3 - "$SOAK_MEMORY" "$allowed_mib" "$log" t0 >"$tmp/memory" <<'PY'
import sys
rows = [line.split("\t") for line in open(sys.argv[1]).read().splitlines()[1:] if line.strip()]
rows = [(int(s), int(r), l, tuple(int(x) for x in st.split())) for s, r, l, st in rows]
if not rows:
    print("memory: no samples"); print("verdict: bad"); sys.exit()
start = rows[0]
minute = next((r for r in rows if r[0] >= 60), rows[-1])
end = rows[-1]
after = [r[1] for r in rows if r[0] >= minute[0]]
mib = lambda kib: kib / 1024.0
grown = mib(end[1] - minute[1])
print(f"memory: resident {mib(start[1]):.1f} MiB at start ({start[0]} s), {mib(minute[1]):.1f} MiB after the first minute "
      f"({minute[0]} s), {mib(end[1]):.1f} MiB at the end ({end[0]} s); after the first minute "
      f"{mib(min(after)):.1f}-{mib(max(after)):.1f} MiB, end minus minute {grown:+.1f} MiB")
loads = [float(r[2]) for r in rows]
print(f"load (1 min) during the run: {min(loads):.2f}-{max(loads):.2f}, mean {sum(loads) / len(loads):.2f}")
steal, ticks = end[3][0] - start[3][0], end[3][1] - start[3][1]
print(f"processor time the hypervisor took (steal): {100.0 * steal / max(1, ticks):.2f} % of all processors' time")
# The dropped blocks the log names, set against the steal of the 10 s they fell in: a hypervisor
# that takes the processors away shows as drops gathered where the steal is high.
import datetime, re
stamp = lambda line: datetime.datetime.strptime(line[:19], "%Y-%m-%d %H:%M:%S").timestamp()
lines = open(sys.argv[3], errors="replace").read().splitlines()
t0 = int(open(sys.argv[1] + ".t0").read()) if len(sys.argv) > 4 else None
drops = [stamp(l) - t0 for l in lines if t0 is not None and re.search(r"  audio: block \d+ (ran long|started late)", l)]
windows = []
for a, b in zip(rows, rows[1:]):
    fell = sum(1 for d in drops if a[0] <= d < b[0])
    windows.append((100.0 * (b[3][0] - a[3][0]) / max(1, b[3][1] - a[3][1]), fell))
hit = [w[0] for w in windows if w[1] > 0]
calm = [w[0] for w in windows if w[1] == 0]
if drops and hit and calm:
    high = sorted(w[0] for w in windows)[len(windows) // 2]
    above = sum(w[1] for w in windows if w[0] > high)
    print(f"steal against drops: the 10 s with a named dropped block had {sum(hit) / len(hit):.2f} % steal, "
          f"the others {sum(calm) / len(calm):.2f} %; {above} of {len(drops)} named drops fell in the 10 s "
          f"with more steal than the median ({high:.2f} %)")
print("verdict: " + ("good" if grown <= float(sys.argv[2]) else "bad"))
PY
grep -v '^verdict' "$tmp/memory"
rm -f "$SOAK_MEMORY.t0"
grep -qx 'verdict: good' "$tmp/memory" || problems+=("resident memory grew by more than $allowed_mib MiB after the first minute")

# The audio callback's timing, logged by the host as it closes.
timing="$(grep -E "${stamp}audio: [0-9]+ blocks, " "$log" | tail -n 1 | cut -c22-)"
if [ -z "$timing" ]; then
  problems+=("no timing line from the audio host")
else
  echo "soak: $timing"
  read -r worst budget < <(sed -E 's/.*worst callback ([0-9.]+) ms of ([0-9.]+) ms.*/\1 \2/' <<<"$timing")
  awk -v w="$worst" -v b="$budget" 'BEGIN { exit !(w < b) }' \
    || problems+=("the worst callback, $worst ms, is not inside the block's $budget ms")
  long="$(sed -E 's/.*\(([0-9]+) ran long.*/\1/' <<<"$timing")"
  [ "$long" = "0" ] || problems+=("$long blocks ran long")
fi
grep -E "${stamp}audio: (block [0-9]+ (ran long|started late)|more blocks that (ran long|started late))" "$log" | cut -c22- | sed 's/^/soak: dropped: /'
echo "soak: $(grep -Ec "${stamp}scenes: 1:[0-9]+ landed on bar" "$log") scenes of the song landed"

# Warnings: lines that report a failure, a loss or a fault (the host's drop lines are above).
grep -Ei "${stamp}.*(warn|error|fail|could not|cannot|can't|unable|missing|lost|refused|timed out|crash|not found|too (many|large|long)|overflow|underrun|xrun|glitch|gap)" "$log" \
  | grep -Ev "${stamp}audio: (block [0-9]+ |more blocks that |[0-9]+ blocks, )" | cut -c22- >"$tmp/warnings"
if [ -s "$tmp/warnings" ]; then
  sed 's/^/soak: warning: /' "$tmp/warnings"
  problems+=("$(wc -l <"$tmp/warnings") warnings in the log")
else
  echo "soak: no warnings in the log"
fi

if [ ${#problems[@]} -gt 0 ]; then
  printf 'soak: FAIL: %s\n' "${problems[@]}"
  echo "soak: artefacts in $artefacts"
  exit 1
fi
echo "soak: clean ($minutes min); artefacts in $artefacts"
