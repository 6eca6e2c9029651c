#!/usr/bin/env bash
# End-to-end proof of a desktop with no keyring and no share service: the real program under
# Xvfb and a dummy JACK server, with a private HOME and no session bus (so no Secret Service
# answers).
#
#   nokeyring-e2e.sh guide PROGRAM ARTEFACTS WMCLOSE
#     A first run: the guide's first card names the Settings menu and Ctrl+,; its second opens
#     the settings window on the AI page, which stays locked and says which keyring to start,
#     and the card turns to the way that needs no key (+ ADD PACK). A synthesised click on
#     UNLOCK AI SETTINGS is answered on the page, under the pill: the log says so and the
#     screenshots before and after the click differ there. Esc leaves the guide.
#   nokeyring-e2e.sh share PROGRAM ARTEFACTS WMCLOSE
#     The share sheet opens (JORV_SHARE=1:0) on a build with no share service: it says
#     "Sharing is not set up on this computer." at once; synthesised clicks on the tick box
#     and SHARE start nothing.
#
# Screenshots and logs are kept in ARTEFACTS. Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home nokeyring

case "$mode" in
  guide)
    # The AI page logs where it is on the screen; its UNLOCK AI SETTINGS pill (220 x 28) is
    # centred across the page, its top 10 px below the page's middle, and the answer is
    # painted from 10 px under the pill.
    walk="$drive_common
waitfor 'guide: step 1\$' 300 || exit 1
sleep 1
import -window root '$artefacts/guide-1.png'
focusmain
xdotool key Right
waitfor 'guide: step 2\$' 100 || exit 1
waitfor 'guide: step 2 shows the way without a keyring' 300 || exit 1
waitfor 'ai page: at [0-9]+,[0-9]+ [0-9]+x[0-9]+ locked' 100 || exit 1
sleep 1
import -window root '$artefacts/guide-2.png'
place=\$(grep -Eo 'ai page: at [0-9]+,[0-9]+ [0-9]+x[0-9]+ locked' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\" | tail -n 1)
xy=\$(echo \"\$place\" | cut -d' ' -f4) size=\$(echo \"\$place\" | cut -d' ' -f5)
px=\${xy%,*} py=\${xy#*,} pw=\${size%x*} ph=\${size#*x}
sw=\$(xdotool search --onlyvisible --name ' settings\$' | head -n 1)
[ -n \"\$sw\" ] || { echo 'no settings window' >&2; exit 1; }
xdotool windowraise \$sw
sleep 0.5
import -window root '$artefacts/ai-locked.png'
echo \"answer box: \$((px + pw / 2 - 260)),\$((py + ph / 2 + 48)) 520x30\" >'$artefacts/answer-box.txt'
timeout 5 xdotool windowfocus --sync \$sw >/dev/null 2>&1
xdotool mousemove \$((px + pw / 2)) \$((py + ph / 2 + 24)) click 1
waitfor 'ai page: unlock answered' 100 || exit 1
sleep 0.5
import -window root '$artefacts/ai-answer.png'
focusmain
xdotool key Escape
waitfor 'guide: ended\$' 100 || exit 1"
    env -u DBUS_SESSION_BUS_ADDRESS -u JORV_NO_KEYCHAIN -u XDG_RUNTIME_DIR "$here/run-app.sh" --program "$program" \
      --home "$home" --timeout 120 --when-started "$walk" --wait-for "guide: ended$" --settle 1 \
      --close-with "$wmclose" --before-close "($dont_save) &" --artefacts "$artefacts/run" \
      JORV_WINDOW=1420x900 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    has "ai page: locked · No keyring is running on this computer, so keys cannot be stored\. Start or install GNOME Keyring, KWallet, or KeePassXC with its Secret Service on, then press UNLOCK AI SETTINGS\.$"
    has "guide: step 2 shows the way without a keyring$"
    has "ai page: unlock answered · UNLOCK AI SETTINGS found no keyring running( \([0-9]+ tries\))?\.$"
    grep -q "ai settings: unlocked" "$log" && fail "the page unlocked without a keyring"
    for shot in guide-1 guide-2 ai-locked ai-answer; do
      [ -s "$artefacts/$shot.png" ] || fail "no $shot screenshot"
    done
    # The answer shows on the page: under the pill the screen changed with the click.
    box="$(sed -E 's/^answer box: ([0-9-]+),([0-9-]+) ([0-9]+)x([0-9]+)$/\3x\4+\1+\2/' "$artefacts/answer-box.txt")"
    convert "$artefacts/ai-locked.png" -crop "$box" +repage "$tmp/before.png" || fail "could not read the screenshot"
    convert "$artefacts/ai-answer.png" -crop "$box" +repage "$tmp/after.png" || fail "could not read the screenshot"
    cp "$tmp/after.png" "$artefacts/answer-crop.png"
    changed="$(compare -metric AE "$tmp/before.png" "$tmp/after.png" null: 2>&1)"
    echo "answer box $box: $changed pixels changed with the click"
    [ "${changed%% *}" -gt 100 ] 2>/dev/null || fail "nothing appeared under UNLOCK AI SETTINGS ($changed pixels changed)"
    echo "PASS nokeyring-e2e guide"
    ;;
  share)
    # The sheet's rights row is 205-235 px down the sheet, SHARE ends 8 px from its right
    # edge in the foot at 281-315.
    press="$drive_common
waitfor 'share geom: sheet ' 300 || exit 1
waitfor 'share: not set up on this computer' 100 || exit 1
place=\$(grep -Eo 'share geom: sheet [0-9]+,[0-9]+' \"\$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log\" | tail -n 1 | cut -d' ' -f4)
sx=\${place%,*} sy=\${place#*,}
sleep 1
import -window root '$artefacts/share-open.png'
focusmain
xdotool mousemove \$((sx + 14)) \$((sy + 220)) click 1
sleep 0.5
xdotool mousemove \$((sx + 400)) \$((sy + 298)) click 1
sleep 1
import -window root '$artefacts/share-pressed.png'"
    env -u JORV_TEST_SHARE_ENDPOINT "$here/run-app.sh" --program "$program" --home "$home" --timeout 90 \
      --when-started "$press" --wait-for "share: not set up on this computer" --settle 4 \
      --screenshot "$artefacts/share.png" --close-with "$wmclose" --before-close "($dont_save) &" \
      --artefacts "$artefacts/run" JORV_SCENES=demo JORV_SHARE="1:0" JORV_NO_WELCOME=1 JORV_WINDOW=1420x900 \
      >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    cp "$log" "$artefacts/diagnostics.log" 2>/dev/null
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    has "share: sheet open on 1 @0$"
    has "share: not set up on this computer$"
    # Said once, when the sheet opened: the clicks reached no share.
    [ "$(count "share: not set up on this computer$")" = 1 ] || fail "SHARE was pressed through to a share"
    grep -q "share: pressed on" "$log" && fail "a share started without a service"
    for shot in share-open share-pressed share; do
      [ -s "$artefacts/$shot.png" ] || fail "no $shot screenshot"
    done
    echo "PASS nokeyring-e2e share"
    ;;
  *) fail "unknown mode $mode" ;;
esac
exit 0
