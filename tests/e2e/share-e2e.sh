#!/usr/bin/env bash
# End-to-end proof of the share sheet: the real program under Xvfb and a dummy JACK server,
# with a private HOME, on a private session bus with a keyring of its own
# (tests/support/with-keyring.sh runs this script), sharing to the loopback fake share
# service reached through JORV_TEST_SHARE_ENDPOINT. A loop is loaded on player 1, the scene
# grid's first row gets two snaps (JORV_SCENES=demo) and the sheet opens on that row
# (JORV_SHARE=1:0); the artist name comes from "general.json". Synthesised clicks tick the
# rights box and press SHARE.
#
#   share-e2e.sh send PROGRAM ARTEFACTS WMCLOSE SHARESERVICE
#     The key is in the keyring. The row is rendered, uploaded and published: the service
#     holds a finished share with the title, the artist, a manifest that python's json reads
#     and 16-bit stereo 48000 Hz WAV files and MIDI files as python reads them; the package
#     folder sits in the private temporary folder (mode 0700); a click on OPEN hands the public
#     link to the desktop's opener (a stand-in "xdg-open" first in PATH records its
#     arguments). The key appears nowhere in the log.
#   share-e2e.sh nokey PROGRAM ARTEFACTS WMCLOSE SHARESERVICE
#     No key is stored: SHARE refuses with its sentence, the log says why, and the service
#     receives nothing.
#
# Screenshots, logs and the received files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4" shareservice="$5"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
[ "${JORV_KEYRING_TEST:-}" = "1" ] || fail "run me through tests/support/with-keyring.sh"
e2e_home share
server=""
stop_server() { [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null; server=""; }
trap 'stop_server; rm -rf "$tmp"' EXIT

key="e2e-share-key-7f3a9c"
report="$artefacts/service"
if [ "$mode" = send ]; then
  "$shareservice" "$tmp/endpoint" "$report" --store-key "$key" >"$artefacts/service.log" 2>&1 &
else
  "$shareservice" "$tmp/endpoint" "$report" >"$artefacts/service.log" 2>&1 &
fi
server=$!
for _ in $(seq 100); do [ -s "$tmp/endpoint" ] && break; sleep 0.1; done
[ -s "$tmp/endpoint" ] || fail "the share service did not start"
endpoint="$(head -n1 "$tmp/endpoint")"

# The desktop's opener, recorded.
mkdir -p "$tmp/bin"
cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >>"$tmp/opened"
EOF
chmod +x "$tmp/bin/xdg-open"

python3 "$here/make-tone.py" "$home/loop.wav" 2 48000 220 || fail "could not make the loop"
printf '{\r\n  "shareArtist": "E2E Artist"\r\n}\r\n' >"$support/general.json"

# The hook logs where the sheet is on the screen. Its rights row is 205-235 px down the sheet,
# its foot 281-315 with SHARE ending 8 px from the right.
press_share="$drive_common
waitfor 'share geom: sheet ' 300 || exit 1
place=\$(grep -Eo 'share geom: sheet [0-9]+,[0-9]+' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\" | tail -n 1 | cut -d' ' -f4)
sx=\${place%,*} sy=\${place#*,}
sleep 1.5
focusmain
xdotool mousemove \$((sx + 14)) \$((sy + 220)) click 1
sleep 1
import -window root '$artefacts/ticked.png' 2>/dev/null
xdotool mousemove \$((sx + 400)) \$((sy + 298)) click 1"

if [ "$mode" = send ]; then
  wait_for="share: outcome 0 "
  # After the share: OPEN (second of COPY, OPEN, DONE from the left) hands the link over.
  before_close="$drive_common
place=\$(grep -Eo 'share geom: sheet [0-9]+,[0-9]+' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\" | tail -n 1 | cut -d' ' -f4)
sx=\${place%,*} sy=\${place#*,}
xdotool mousemove \$((sx + 328)) \$((sy + 298)) click 1
for _ in \$(seq 50); do [ -s '$tmp/opened' ] && break; sleep 0.1; done
($dont_save) &"
else
  wait_for="share: refused before sending: The keyring holds no sharing key"
  before_close="($dont_save) &"
fi

# The runtime folder is tests/support/with-keyring.sh's, this run's alone: the package folder
# in it is looked at after the run.
PATH="$tmp/bin:$PATH" "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
  --runtime "$XDG_RUNTIME_DIR" --when-started "$press_share" --wait-for "$wait_for" --screenshot "$artefacts/share.png" \
  --close-with "$wmclose" --before-close "$before_close" --artefacts "$artefacts/run" \
  JORV_TEST_SHARE_ENDPOINT="$endpoint" JORV_LOAD="$home/loop.wav" JORV_AUTOPLAY=1 JORV_SCENES=demo JORV_SHARE="1:0" \
  JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
stop_server
cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"

has "share: sheet open on 1 @0$"
grep -q -- "$key" "$log" && fail "the share key is in the log"

if [ "$mode" = nokey ]; then
  [ -s "$report/actions.txt" ] && fail "the service was asked: $(cat "$report/actions.txt")"
  grep -q "share: pressed on" "$log" && fail "a share started without a key"
  echo "PASS share-e2e nokey"
  exit 0
fi

has "share: pressed on 1 @0, [0-9]+ loops$"
link="$(grep -Eo "share: outcome 0 +[^ ]*$" "$log" | head -n1 | sed -E 's/^share: outcome 0 +//')"
case "$link" in "${endpoint%/api/community}/play?s="*) ;; *) fail "the public link is '$link'" ;; esac
[ -s "$tmp/opened" ] || fail "OPEN did not reach the opener"
cp "$tmp/opened" "$artefacts/opened.txt"
[ "$(cat "$tmp/opened")" = "$link" ] || fail "the opener got '$(cat "$tmp/opened")', not '$link'"

# The package folder is private.
private="${XDG_RUNTIME_DIR}/Jorv Studio"
[ "$(stat -c %a "$private")" = 700 ] || fail "the private temporary folder is not closed to others"
[ -f "$private/Jorv Studio SHARE/manifest.json" ] || fail "no package in the private temporary folder"

python3 - "$report" <<'PY' || fail "the received share"
import json, os, sys, wave
report = sys.argv[1]
rows = [l.rstrip("\n").split("\t") for l in open(os.path.join(report, "shares.txt")) if l.strip()]
if len(rows) != 1:
    sys.exit(f"{len(rows)} shares")
sid, title, artist, finished, deleted, key_ok = rows[0]
if (title, artist, finished, deleted, key_ok) != ("SONG 1", "E2E Artist", "1", "0", "1"):
    sys.exit(f"share record {rows[0]}")
folder = os.path.join(report, sid)
manifest = json.load(open(os.path.join(folder, "manifest.json"), encoding="utf-8"))
files = sorted(f for f in os.listdir(folder) if f != "manifest.json")
wavs = [f for f in files if f.endswith(".wav")]
mids = [f for f in files if f.endswith(".mid")]
if not wavs:
    sys.exit(f"no loops among {files}")
for name in wavs:
    with wave.open(os.path.join(folder, name)) as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, 48000) or w.getnframes() < 48000:
            sys.exit(f"{name}: {w.getnchannels()} ch, {w.getsampwidth() * 8} bit, {w.getframerate()} Hz, {w.getnframes()} frames")
for name in mids:
    data = open(os.path.join(folder, name), "rb").read()
    if data[:4] != b"MThd" or b"MTrk" not in data:
        sys.exit(f"{name} is not a MIDI file")
text = json.dumps(manifest)
for name in files:
    if name not in text:
        sys.exit(f"the manifest does not name {name}")
print(f"share {sid}: {len(wavs)} loops, {len(mids)} MIDI files, manifest keys {sorted(manifest)[:8]}")
PY
grep -Eq "^share: finish" "$report/actions.txt" || grep -q "finish" "$report/actions.txt" || fail "no finish request"
echo "PASS share-e2e send"
