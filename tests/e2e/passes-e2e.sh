#!/usr/bin/env bash
# End-to-end proofs of the AI services' background work: the real program under Xvfb and a
# dummy JACK server, with a private HOME.
#
#   passes-e2e.sh kinds PROGRAM ARTEFACTS WMCLOSE
#     A library whose one row is a six-second sound whose name does not say loop or one-shot:
#     at start-up the kind pass settles it as a loop from the audio, merges it into the
#     library and saves "tags.csv"; the window (kept as a screenshot) closes in order.
#
# Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home passes
mkdir -p "$support" "$tmp/pack"

case "$mode" in
  kinds)
    sound="$tmp/pack/take.wav"
    python3 "$here/make-tone.py" "$sound" 6 || fail "could not make the sound"
    header="name,kind,kind_conf,root,scale,key_conf,bpm,bpm_conf,instrument,instrument_conf,genre,genre_conf,path,voicing,style,style_conf,genre2,notes,sources,user_instrument,bright,bright_conf,distorted,distorted_conf,seconds,play_as"
    printf '%s\r\ntake.wav,,,,,,,,,,,,%s,,,,,,,,,,,,,\r\n' "$header" "$sound" >"$support/tags.csv"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 60 \
      --wait-for "kind pass: looked at 1 files the name could not call, settled 1$" --settle 1 \
      --screenshot "$artefacts/kinds.png" --close-with "$wmclose" --artefacts "$artefacts" \
      JORV_WINDOW=1280x800 JORV_NO_WELCOME=1 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    [ -s "$artefacts/kinds.png" ] || fail "no screenshot"
    has "library: 1 rows, 1 with no loop/one-shot answer$"
    grep -q "^take.wav,Loop,0.65," "$support/tags.csv" || fail "tags.csv does not hold the settled loop"
    cp "$support/tags.csv" "$artefacts/tags.csv"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "PASS: $mode"
