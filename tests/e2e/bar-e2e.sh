#!/usr/bin/env bash
# End-to-end proof of the master bar, driven by synthesised input.
#
#   bar-e2e.sh bar PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     Under Xvfb with a dummy JACK server and a private HOME, a generated 220 Hz tone plays on
#     player 6 (JORV_LOAD, JORV_AUTOPLAY) while the master is recorded (JORV_BOUNCE). Once the
#     recording runs, the mouse drags the master tempo field 100 pixels to the right (124 to
#     154 BPM) and turns the wheel twice over the KEY field (C to D). The screenshot shows the
#     bar; the log has the retune of the band for both key steps; the autosave written after
#     the changes holds the new tempo and key; in the master recording the loop's beats come
#     closer with the tempo (it is stretched to the project tempo) and the tone rises two
#     semitones with the key.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="${4:-}" wavcheck="${5:-}"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d -t jorv-bar-e2e.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
rm -rf "$artefacts"
mkdir -p "$artefacts"

stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  '
fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep -Eq -- "$stamp$1" "$log" || fail "no log line /$1/"; }

# Answers the quit question with "Don't save", the middle of its three buttons.
dont_save='box=$(timeout 20 xdotool search --sync --onlyvisible --name "^Save the current project first\?\$" | head -n 1)
[ -n "$box" ] || { echo "no quit question" >&2; exit 1; }
sleep 0.5
eval $(xdotool getwindowgeometry --shell $box)
xdotool mousemove $((X + WIDTH / 2 - 8)) $((Y + HEIGHT - 38)) click 1'

home="$tmp/home"
support="$home/.config/Jorv Studio"
log="$support/diagnostics.log"
out="$home/out"
mkdir -p "$out"
tone="$home/tone.wav"
python3 "$here/make-tone.py" "$tone" 4 || fail "could not make the test sound"

case "$mode" in
  bar)
    # The window's content sits at 80, 80 + the 24-pixel menu bar; the master bar is its top
    # 52 pixels at 1420 wide: the tempo field's cell spans x 209-296, the KEY field's 296-325.
    drive="log=\"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\"
timeout 20 xdotool search --sync --onlyvisible --name 'Jorv Studio' >/dev/null || exit 1
for _ in \$(seq 100); do grep -q 'bounce: recording' \"\$log\" && break; sleep 0.1; done
grep -q 'bounce: recording' \"\$log\" || exit 1
sleep 1.5
xdotool mousemove 333 136 mousedown 1
for dx in \$(seq 10 10 100); do xdotool mousemove \$((333 + dx)) 136; sleep 0.03; done
xdotool mouseup 1
sleep 1.5
xdotool mousemove 391 134 click 4
sleep 0.3
xdotool click 4
sleep 0.3
xdotool mousemove 700 600"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --when-started "$drive" --wait-for "bounce: saved master\.wav$" --screenshot "$artefacts/master-bar.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_LOAD=",,,,,$tone" JORV_AUTOPLAY=1 JORV_BOUNCE="7:$out/master.wav" JORV_AUTOSAVE_SECS=1 \
      JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    [ -s "$artefacts/master-bar.png" ] || fail "no screenshot"
    has "load strip 6: tone\.wav "
    has "bounce: recording$"
    has "key pitch: strip 6 .*the bar's key 0 -> 1 \(retuneToKey\) · PITCH 0\.00 -> 1\.00$"
    has "key pitch: strip 6 .*the bar's key 1 -> 2 \(retuneToKey\) · PITCH 1\.00 -> 2\.00$"
    cp "$out/master.wav" "$support/Recovery/autosave.jorv" "$artefacts/" 2>/dev/null
    "$wavcheck" "$out/master.wav" 2 24 48000 0 5 || fail "the master recording"
    python3 - "$support/Recovery/autosave.jorv" <<'PY' || fail "the autosave does not hold the new tempo and key"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
print("autosave: bpm", project.get("bpm"), "root", project.get("root"))
sys.exit(0 if abs(project.get("bpm", 0) - 154.0) < 0.05 and project.get("root") == 2 else 1)
PY
    python3 - "$out/master.wav" <<'PY' || fail "the recording does not follow the tempo and the key"
import statistics, sys, wave
w = wave.open(sys.argv[1], "rb")
rate, width, frames = w.getframerate(), w.getsampwidth(), w.getnframes()
data = w.readframes(frames)
left = [int.from_bytes(data[i:i + width], "little", signed=True) for i in range(0, len(data), width * 2)]
seconds = len(left) / rate

def hz(start, end):
    """The tone's frequency between two times, from its rising zero crossings."""
    a, b = int(start * rate), int(end * rate)
    ups = [i for i in range(a + 1, b) if left[i - 1] < 0 <= left[i]]
    return (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 2 else 0.0

# The tone's beat pulses: where its 5 ms envelope rises by a quarter within 15 ms.
hop = rate // 200
env = [max(abs(x) for x in left[i:i + hop]) for i in range(0, len(left) - hop, hop)]
pulses = []
for i in range(3, len(env)):
    if env[i] > env[i - 3] * 1.25 and (not pulses or i - pulses[-1] > 10):
        pulses.append(i)
times = [i * hop / rate for i in pulses]

def spacing(start, end):
    gaps = [b - a for a, b in zip(times, times[1:]) if start <= a and b <= end]
    return statistics.median(gaps) if gaps else 0.0

first_hz, last_hz = hz(0.2, 1.2), hz(seconds - 1.2, seconds - 0.2)
first_gap, last_gap = spacing(0.0, 1.6), spacing(seconds - 2.5, seconds)
print("recording: %.1f Hz then %.1f Hz (x%.3f); pulses every %.3f s then %.3f s (x%.3f)"
      % (first_hz, last_hz, last_hz / max(first_hz, 1e-9), first_gap, last_gap, first_gap / max(last_gap, 1e-9)))
# The key: two semitones up (x1.122); the tempo: 124 to 154 BPM, the loop's beats closer (x1.242).
ok_key = first_hz > 100 and abs(last_hz / first_hz - 2 ** (2 / 12)) < 0.02
ok_tempo = last_gap > 0 and abs(first_gap / last_gap - 154 / 124) < 0.06
sys.exit(0 if ok_key and ok_tempo else 1)
PY
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "PASS: $mode"
