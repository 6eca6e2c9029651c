#!/usr/bin/env bash
# End-to-end proof of the master effects bar in the real program: under Xvfb and a dummy
# JACK server, with a private HOME.
#
#   masterfx-e2e.sh record PROGRAM ARTEFACTS WMCLOSE WAVCHECK
#     A generated tone plays on player 1 (JORV_LOAD, JORV_AUTOPLAY). Pressed with the mouse
#     where the bar draws them: the WAV/MP3 pill switches the recording format and writes
#     "general.json" at once (when the system's MP3 encoder is there; without it the pill
#     does nothing), and is switched back to WAV; the record button starts the master
#     recording, its caption counts (a screenshot is kept while it records) and a second
#     press stops it; the save dialog is given a name and the take is written there. The WAV
#     is whole, of the device's format, as long as the log says and carries the tone.
#
# Screenshots, logs and files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4" wavcheck="$5"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home masterfx
mkdir -p "$support" "$home/out"
tone="$home/tone.wav"
python3 "$here/make-tone.py" "$tone" 4 || fail "could not make the test sound"
# The system's MP3 encoder (read whole: a pipe closed early would fail under pipefail).
mp3=0
libraries="$(ldconfig -p 2>/dev/null)"
[[ "$libraries" == *libmp3lame.so.0* ]] && mp3=1

# The master effects bar is the bottom 81 pixels of the window, right of the edit tab. Its
# MASTER column is the last 86 pixels: the WAV/MP3 pill ends its 19-pixel header row at the
# right edge, and the 28-pixel record button is centred 62 pixels from the right edge and 36
# above the bottom.
case "$mode" in
  record)
    drive="$drive_common"'
prefs="$JORV_E2E_HOME/.config/Jorv Studio/general.json"
sleep 2
mainwindow || exit 1
press() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
press $((X + WIDTH - 12)) $((Y + HEIGHT - 72))
if [ '"$mp3"' -eq 1 ]; then
  grep -Eq "\"bounceMp3\": *true" "$prefs" || { echo "the format pill did not choose MP3" >&2; exit 1; }
  press $((X + WIDTH - 12)) $((Y + HEIGHT - 72))
  grep -Eq "\"bounceMp3\": *false" "$prefs" || { echo "the format pill did not go back to WAV" >&2; exit 1; }
elif grep -Eq "\"bounceMp3\": *true" "$prefs" 2>/dev/null; then
  echo "the format pill chose MP3 without an encoder" >&2; exit 1
fi
press $((X + WIDTH - 62)) $((Y + HEIGHT - 36))
waitfor "bounce: recording\$"
sleep 2.5
import -window root "'"$artefacts"'/recording.png"
press $((X + WIDTH - 62)) $((Y + HEIGHT - 36))
waitfor "bounce: take "
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "^Save the recording\$" | head -n 1)
[ -n "$dialog" ] || { echo "no save dialog" >&2; exit 1; }
sleep 1
import -window root "'"$artefacts"'/save-dialog.png"
eval $(xdotool getwindowgeometry --shell $dialog)
xdotool mousemove $((X + 309)) $((Y + 437)) click 1
sleep 0.3
xdotool key shift ctrl+a
xdotool type --delay 30 "$JORV_E2E_HOME/out/fxbar.wav"
sleep 0.3
xdotool mousemove $((X + 545)) $((Y + 475)) click 1'
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 120 \
      --wait-for "bounce: saved fxbar\.wav$" --when-started "$drive" \
      --screenshot "$artefacts/master-effects-bar.png" --close-with "$wmclose" \
      --before-close "($dont_save) &" --artefacts "$artefacts" \
      JORV_LOAD="$tone" JORV_AUTOPLAY=1 JORV_NO_WELCOME=1 JORV_WINDOW=1280x800 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    cp "$home/out/fxbar.wav" "$artefacts/" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    has "bounce: recording$"
    has "bounce: saved fxbar\.wav$"
    [ "$(grep -Ec "${stamp}bounce: recording$" "$log")" = "1" ] || fail "the master was recorded more than once"
    seconds="$(grep -Eo 'bounce: take [0-9.]+ s' "$log" | head -n1 | cut -d' ' -f3)"
    python3 -c "import sys; s=float('$seconds'); sys.exit(0 if 2.0 <= s <= 10.0 else 1)" \
      || fail "the take lasts $seconds s: the second press did not stop it"
    "$wavcheck" "$home/out/fxbar.wav" 2 24 48000 "$seconds" 5 || fail "the master recording"
    grep -Eq '"bounceMp3": *false' "$support/general.json" || fail "the format was not left at WAV"
    last_is "quit: device closed, shutdown complete"
    ;;

  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
