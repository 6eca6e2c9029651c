#!/usr/bin/env bash
# The AI dry run end to end, on the generated library of its tests in a private HOME:
#
#   dry-e2e.sh PROGRAM DRYLIBRARY EXPECTED ARTEFACTS
#
# 1. Headless: no display, no session bus, no audio server. The run ends by itself with
#    status 0, its report (CR LF) is the stored EXPECTED byte for byte, a second run gives the
#    same bytes, the keyring is never asked, and the log ends with the shutdown line.
# 2. JORV_AI_DRY=1: the same report on standard output with plain line feeds, and no file
#    named "1" is made.
# 3. Beside a display (Xvfb) and a dummy JACK server: the run still connects to no display and
#    opens no audio device (no JACK port of the program ever shows); a screenshot of the empty screen
#    is kept.
# 4. Steered down the producer's other roads (the song's sections and energies, no master
#    with a chord loop, the brief's own band and chords, an invented progression, an acid
#    brief, a bridge alone, a named anchor): each run ends by itself with the done block, the
#    producer reads every reply (no fallback, no failed call), and a second run repeats it.
#
# Logs, reports and the screenshot are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
program="$1" drylibrary="$2" expected="$3" artefacts="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
own_shm "$0" "$@"
e2e_home dry
xvfb_pid="" jack_pid="" app_pid=""
stop_all() {
  for pid in $app_pid $jack_pid $xvfb_pid; do
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap stop_all EXIT

"$drylibrary" "$support" || fail "could not write the generated library"
# Steering variables of the caller's shell must not change the report.
unset_all=(-u JORV_BUILD -u JORV_CREATE_SONG -u JORV_SONG_ENERGY -u JORV_AI_KEEP_LOOP -u JORV_GROOVE_MEASURE
  -u JORV_AI_PROG -u JORV_AI_ANCHOR -u JORV_AI_CHORD_LOOP -u JORV_AI_BAND)

# 1. Headless, twice.
for run in 1 2; do
  env "${unset_all[@]}" -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$home" \
    JACK_DEFAULT_SERVER="jorv-none-$$" JORV_AI_DRY="$tmp/reports/run $run/dry.txt" \
    timeout 120 "$program" >"$tmp/headless$run.out" 2>&1
  status=$?
  cp "$tmp/headless$run.out" "$artefacts/headless$run.out"
  cp "$tmp/reports/run $run/dry.txt" "$artefacts/report$run.txt" 2>/dev/null
  [ $status -ne 124 ] || fail "headless run $run did not end by itself"
  [ $status -eq 0 ] || fail "headless run $run ended with status $status"
done
cp "$log" "$artefacts/diagnostics.log"
report="$tmp/reports/run 1/dry.txt"
cmp -s "$report" "$tmp/reports/run 2/dry.txt" || fail "two headless runs wrote different reports"
cmp -s "$report" "$expected" || fail "the report differs from the stored one ($artefacts/report1.txt vs $expected)"
[ "$(tail -c 20 "$report" | od -An -c | tr -s ' ')" = "$(printf '\r\n===== done =====\r\n' | od -An -c | tr -s ' ')" ] \
  || fail "the report does not end with the done block"
grep -q "FALLBACK" "$report" && fail "the producer fell back: a reply was not read"
[ "$(tr -cd '\n' <"$report" | wc -c)" -eq "$(grep -c $'\r$' "$report")" ] || fail "a report line ends without CR LF"
grep -Eq -- "${stamp}ai keys: " "$log" && fail "the dry run asked the keyring"
last_is "quit: device closed, shutdown complete"

# 2. To standard output: plain line feeds, no file named "1".
mkdir -p "$tmp/cwd"
(cd "$tmp/cwd" && env "${unset_all[@]}" -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$home" \
  JACK_DEFAULT_SERVER="jorv-none-$$" JORV_AI_DRY=1 timeout 120 "$program" >"$tmp/stdout.txt" 2>"$tmp/stderr.txt")
status=$?
cp "$tmp/stdout.txt" "$artefacts/stdout-report.txt"
[ $status -eq 0 ] || fail "the run to standard output ended with status $status"
[ -e "$tmp/cwd/1" ] && fail "a file named 1 was made"
grep -q $'\r' "$tmp/stdout.txt" && fail "standard output holds CR"
cmp -s "$tmp/stdout.txt" <(tr -d '\r' <"$expected") || fail "the report on standard output differs from the stored one"

# 3. Beside a display and a JACK server: nothing is opened. The server logs every client that
#    connects with its process (-audit 2): the program must not be among them.
start_display "$tmp" 1280x800x24 -audit 2 || fail "no display"
jack_name="jorv-dry-e2e-$$-$(date +%s%N)" # new for every run (jack-reclaim.sh)
JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$jack_name" -d dummy -r 48000 -p 256 >"$tmp/jack.log" 2>&1 &
jack_pid=$!
JACK_DEFAULT_SERVER="$jack_name" timeout 10 jack_wait -w -s "$jack_name" >/dev/null 2>&1 || fail "jackd did not start"
env "${unset_all[@]}" -u DBUS_SESSION_BUS_ADDRESS HOME="$home" DISPLAY="$display" JACK_DEFAULT_SERVER="$jack_name" \
  JORV_AI_DRY="$tmp/reports/shown.txt" timeout 120 bash -c 'echo $$ >"$1"; shift; exec "$@"' - "$tmp/program.pid" \
  "$program" >"$tmp/shown.out" 2>&1 &
app_pid=$!
windows=0 ports=0
while kill -0 "$app_pid" 2>/dev/null; do
  DISPLAY="$display" xdotool search --name "Jorv Studio" >/dev/null 2>&1 && windows=1
  JACK_DEFAULT_SERVER="$jack_name" jack_lsp 2>/dev/null | grep -qi "jorv" && ports=1
  sleep 0.05
done
wait "$app_pid"
status=$?
app_pid=""
DISPLAY="$display" import -window root "$artefacts/screen-during-dry-run.png" 2>/dev/null
[ $status -eq 0 ] || fail "the run beside a display ended with status $status"
[ $windows -eq 0 ] || fail "the dry run opened a window"
[ $ports -eq 0 ] || fail "the dry run opened the audio device"
cp "$tmp/xvfb.log" "$artefacts/xvfb-during-dry-run.log"
program_pid="$(cat "$tmp/program.pid" 2>/dev/null)"
[ -n "$program_pid" ] || fail "the run beside a display left no process number"
grep -q "connected from .* pid=$program_pid )" "$tmp/xvfb.log" && fail "the dry run connected to the display"
cmp -s "$tmp/reports/shown.txt" "$expected" || fail "the report beside a display differs from the stored one"

# 4. The steered runs.
variants=("JORV_CREATE_SONG=verse,chorus JORV_SONG_ENERGY=2,5" "JORV_AI_ANCHOR=none JORV_AI_CHORD_LOOP="
  "JORV_AI_BAND=brief JORV_AI_PROG=brief" "JORV_AI_PROG=invent JORV_AI_BAND=check"
  "JORV_BUILD=acid+house+in+A+at+126" "JORV_CREATE_SONG=bridge" "JORV_AI_ANCHOR=main+melody@5")
n=0
for variant in "${variants[@]}"; do
  n=$((n + 1))
  # A "+" stands for a blank inside a value; each setting stays one word.
  settings=()
  for word in $variant; do value="${word#*=}"; settings+=("${word%%=*}=${value//+/ }"); done
  for run in a b; do
    env "${unset_all[@]}" -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$home" JACK_DEFAULT_SERVER="jorv-none-$$" \
      "${settings[@]}" JORV_AI_DRY="$tmp/steered/$n$run.txt" timeout 120 "$program" >/dev/null 2>&1
    status=$?
    [ $status -eq 0 ] || fail "steered run '$variant' ended with status $status"
  done
  out="$tmp/steered/${n}a.txt"
  cp "$out" "$artefacts/steered-$n.txt"
  cmp -s "$out" "$tmp/steered/${n}b.txt" || fail "steered run '$variant' differs between two runs"
  tail -n 1 "$out" | grep -qx $'===== done =====\r' || fail "steered run '$variant' has no done block"
  grep -Eq "FALLBACK|the call failed|^error: " "$out" && fail "steered run '$variant': a reply was not read"
  cmp -s "$out" "$expected" && fail "steered run '$variant' wrote the plain run's report: its setting did nothing"
done

echo "PASS: dry run"
exit 0
