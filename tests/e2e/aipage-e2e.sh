#!/usr/bin/env bash
# End-to-end proof of the settings window's AI page: the real program under Xvfb and a dummy
# JACK server, with a private HOME, opened on the AI tab (JORV_AI=1).
#
#   aipage-e2e.sh locked PROGRAM ARTEFACTS WMCLOSE TAGCHAT
#     No session bus, so no keyring answers: the owner check says no, the page stays locked
#     and says that no keyring runs here; nothing is tagged and no key is read.
#   aipage-e2e.sh tag PROGRAM ARTEFACTS WMCLOSE TAGCHAT
#     Run through tests/support/with-keyring.sh: the keyring is unlocked and holds an OpenAI
#     key. The page unlocks; JORV_ANALYZE chooses a generated folder of five samples (and
#     starts the run when the page is open by then, else a synthesised click on ANALYZE
#     does); the folder is tagged against the loopback chat service (TAGCHAT) and "tags.csv"
#     holds every file with the service's genre; a Shift-click on ANALYZE sends every file
#     again; FORGET FOLDER opens "Forget these tags?", Escape dismisses it and the library is
#     kept.
#
# Screenshots, logs and the library files are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4" tagchat="$5"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home aipage
server=""
stop_server() { [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null; server=""; }
trap 'stop_server; rm -rf "$tmp"' EXIT

pack="$home/Packs/E2E Pack"
mkdir -p "$pack/Drums" "$pack/Bass"
for spec in "Drums/kick 01.wav:60" "Drums/hat loop 124bpm.wav:3000" "Drums/snare 02.wav:200" \
  "Bass/bass loop 124bpm Am.wav:55" "Bass/sub one shot.wav:41"; do
  python3 "$here/make-tone.py" "$pack/${spec%%:*}" 0.25 48000 "${spec##*:}" || fail "could not make a sample"
done

# The settings window opened before the main window: the drive scripts bring it to the front.
raise_settings="for _ in \$(seq 50); do
  sw=\$(xdotool search --onlyvisible --name ' settings\$' 2>/dev/null | head -n 1)
  [ -n \"\$sw\" ] && break
  sleep 0.1
done
[ -n \"\$sw\" ] || { echo 'no settings window' >&2; exit 1; }
xdotool windowraise \$sw"

case "$mode" in
  locked)
    raise="$drive_common
waitfor 'ai page: locked' 300 || exit 1
$raise_settings"
    env -u DBUS_SESSION_BUS_ADDRESS -u JORV_NO_KEYCHAIN "$here/run-app.sh" --program "$program" --home "$home" \
      --timeout 90 --when-started "$raise" --wait-for "ai page: locked" --settle 2 --screenshot "$artefacts/locked.png" \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_AI=1 JORV_ANALYZE="$pack" JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    has "ai settings: unlock refused or cancelled$"
    has "ai page: locked · No keyring is running on this computer, so keys cannot be stored\. Start or install GNOME Keyring, KWallet, or KeePassXC with its Secret Service on, then press UNLOCK AI SETTINGS\.$"
    grep -q "ai settings: unlocked" "$log" && fail "the page unlocked without a keyring"
    grep -q "ai tagging: run started" "$log" && fail "a run started on a locked page"
    [ -e "$support/tags.csv" ] && grep -q "kick 01" "$support/tags.csv" && fail "the folder was tagged"
    [ -s "$artefacts/locked.png" ] || fail "no screenshot"
    echo "PASS aipage-e2e locked"
    exit 0
    ;;
  tag) ;;
  *) fail "unknown mode $mode" ;;
esac

[ "${JORV_KEYRING_TEST:-}" = "1" ] || fail "run me through tests/support/with-keyring.sh"
key="sk-proj-E2EAIPAGEKEY-0123456789abcdef"
printf '%s' "$key" | secret-tool store --label="Jorv Studio: openai API key" xdg:schema org.jorv.studio.ApiKey \
  service org.jorv.studio account openai || fail "could not store the key"

"$tagchat" "$tmp/origin" >"$artefacts/chat.log" 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$tmp/origin" ] && break; sleep 0.1; done
[ -s "$tmp/origin" ] || fail "the chat service did not start"
origin="$(head -n1 "$tmp/origin")"

# The page logs where it is once unlocked; with AI SETUP unfolded the folder row is 180-204 px
# down the page, ANALYZE 202-292 px across, and the bottom row's FORGET FOLDER ends 142 px
# from the page's right edge at 240-264 px down.
drive="$drive_common
waitfor 'ai settings: unlocked' 600 || exit 1
waitfor 'ai page: at [0-9]+,[0-9]+ [0-9]+x[0-9]+ unlocked' 100 || exit 1
place=\$(grep -Eo 'ai page: at [0-9]+,[0-9]+ [0-9]+x[0-9]+ unlocked' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\" | tail -n 1)
xy=\$(echo \"\$place\" | cut -d' ' -f4) size=\$(echo \"\$place\" | cut -d' ' -f5)
px=\${xy%,*} py=\${xy#*,} pw=\${size%x*}
$raise_settings
sleep 1
import -window root '$artefacts/unlocked.png' 2>/dev/null
# JORV_ANALYZE chose the folder; it started the run itself when the page was already open,
# otherwise ANALYZE is pressed here.
grep -q 'ai tagging: run started' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\" \\
  || xdotool mousemove \$((px + 247)) \$((py + 192)) click 1
waitfor 'ai tagging: PACK ANALYZED SUCCESSFULLY' 600 || exit 1
sleep 0.5
import -window root '$artefacts/tagged.png' 2>/dev/null
xdotool mousemove \$((px + 247)) \$((py + 192)) keydown shift click 1 keyup shift
waitfor 'run started on .*\\(resend all\\)' 100 || exit 1
for _ in \$(seq 600); do
  [ \$(grep -c 'ai tagging: PACK ANALYZED SUCCESSFULLY' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\") -ge 2 ] && break
  sleep 0.1
done
sleep 0.5
xdotool mousemove \$((px + pw - 16 - 120 - 6 - 63)) \$((py + 252)) click 1
box=\$(timeout 20 xdotool search --sync --onlyvisible --name '^Forget these tags\\?\$' | head -n 1)
[ -n \"\$box\" ] || { echo 'no forget box' >&2; exit 1; }
sleep 0.5
import -window root '$artefacts/forget-box.png' 2>/dev/null
keyaway 'Forget these tags\\?' Escape || exit 1
waitfor 'ai library: forget declined' 100 || exit 1
echo 'drive: done' >&2"

"$here/run-app.sh" --program "$program" --home "$home" --timeout 150 \
  --when-started "$drive" --wait-for "ai library: forget declined" --settle 1 --screenshot "$artefacts/aipage.png" \
  --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
  JORV_AI=1 JORV_ANALYZE="$pack" JORV_AI_ORIGIN_OPENAI="$origin" JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 \
  >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
stop_server
cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
cp "$support/tags.csv" "$artefacts/tags.csv" 2>/dev/null
[ $status -eq 0 ] || fail "runner exited $status"
grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"

has "ai settings: unlocked$"
[ "$(count "ai tagging: run started on ")" = 2 ] || fail "expected two runs, the second resending every file"
has "ai tagging: run started on $pack$"
has "ai tagging: run started on $pack \(resend all\)$"
has "ai tagging: PACK ANALYZED SUCCESSFULLY · 5 tagged in [0-9]+ s · genre 100% · style 100%$"
has "ai library: forget declined, the library is kept$"
# The Shift-click sent every file again rather than keeping the answered ones.
[ "$(count "ai tagging: PACK ANALYZED SUCCESSFULLY · 5 tagged in [0-9]+ s · genre 100% · style 100%$")" = 2 ] \
  || fail "the resent run did not answer every file again"
grep -q "forgotten under" "$log" && fail "the library was forgotten though the box was dismissed"
grep -q -- "$key" "$log" && fail "the key is in the log"
[ "$(grep -c '^chat: ' "$artefacts/chat.log")" -ge 2 ] || fail "the chat service was not asked twice"

# Every generated file is in "tags.csv" with the service's genre, and the folder is listed.
[ -s "$support/tags.csv" ] || fail "no tags.csv"
for name in "kick 01.wav" "hat loop 124bpm.wav" "snare 02.wav" "bass loop 124bpm Am.wav" "sub one shot.wav"; do
  line="$(grep -F -- "$name" "$support/tags.csv")" || fail "tags.csv lacks $name"
  echo "$line" | grep -q "techno" || fail "$name was not tagged by the model: $line"
done
grep -qxF -- "$pack" <(tr -d '\r' <"$support/library-folders.txt") || fail "the folder is not in the library's list"
cp "$support/library-folders.txt" "$artefacts/" 2>/dev/null
for shot in unlocked tagged forget-box aipage; do
  [ -s "$artefacts/$shot.png" ] || fail "no $shot screenshot"
done
echo "PASS aipage-e2e tag"
