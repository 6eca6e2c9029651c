#!/usr/bin/env bash
# End-to-end proof that the main window fits the screen, title bar included, and that the
# windows opened while the program starts come up above it with the focus.
#
#   fit-e2e.sh MODE PROGRAM ARTEFACTS WMCLOSE
#
# Under Xvfb with a dummy JACK server and a private HOME, at first start (no saved settings):
#   wm-1920   openbox at 1920x1080; JORV_RENDER opens the settings window on its RENDER page
#             while the main window is being built.
#   wm-1366   openbox at 1366x768; JORV_OPEN names a project that is not one: the "Could not
#             open" box.
#   wm-scale2 openbox at 1920x1080 with a desktop scale of 2 (xsettingsd: Gdk/WindowScaling-
#             Factor 2, Xft/DPI 192): both of the above; the box ends on top. The settings
#             window (900x660 designed, at least 760x540) is larger than that screen.
#   bare      no window manager at 1366x768, JORV_WINDOW larger than the screen and the
#             "Could not open" box.
# Checked, each waited for within a bound: the main window's frame (its _NET_FRAME_EXTENTS
# around its inside; no frame without a window manager) lies inside the work area
# (_NET_WORKAREA; the screen without a window manager); every window opened at start-up is
# stacked above the main window (_NET_CLIENT_LIST_STACKING under openbox, the root's children
# without a window manager) and the last one has the focus (_NET_ACTIVE_WINDOW, or the X
# focus); a message box is marked as the main window's dialog (WM_TRANSIENT_FOR); the settings
# window's frame lies inside the work area too; at scale 2 the program placed the window at
# that scale and the minimum sizes of the main and settings windows fit the work area. Then
# the box is answered and the window closed as a window manager does, the quit question (when
# there is one) answered "Don't save": the program ends.
# A screenshot of each run and the logs are kept in ARTEFACTS. Exit 0 pass, 1 fail.
#
#   fit-e2e.sh check MODE ARTEFACTS   (run beside the program by run-app.sh; DISPLAY set)
set -uo pipefail

if [ "$1" = check ]; then
  mode="$2" artefacts="$3"
  log="$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log"
  wm=1
  [ "$mode" = bare ] && wm=0
  problem=""
  # A window shown with a title matching the pattern (the first one found), in decimal.
  shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
  # The work area: AX AY AW AH.
  work_area() {
    local v
    if [ "$wm" -eq 1 ]; then
      v=$(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
      read -r AX AY AW AH _ <<<"$v"
    else
      AX=0 AY=0
      AW=$(xwininfo -root | sed -n 's/^ *Width: //p')
      AH=$(xwininfo -root | sed -n 's/^ *Height: //p')
    fi
  }
  # The window's frame on the screen: FX FY FW FH (its inside when it has no frame).
  frame_of() {
    local l=0 r=0 t=0 b=0 v info x y w h
    v=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    [ -n "$v" ] && read -r l r t b <<<"$v"
    info=$(xwininfo -id "$1") || return 1
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    FX=$((x - l)) FY=$((y - t)) FW=$((w + l + r)) FH=$((h + t + b))
  }
  # The windows from bottom to top, in decimal.
  stacking() {
    local id
    if [ "$wm" -eq 1 ]; then
      for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do printf '%d\n' "$id"; done
    else
      # The root's children as the server keeps them, from the bottom up.
      xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | tac | while read -r id; do printf '%d\n' "$id"; done
    fi
  }
  position() { stacking | grep -nx "$1" | cut -d: -f1 | head -n 1; }
  focused() {
    if [ "$wm" -eq 1 ]; then
      printf '%d\n' "$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//')"
    else
      xdotool getwindowfocus 2>/dev/null
    fi
  }

  # The windows opened at start-up, in the order they must end up (the last one on top).
  case "$mode" in
    wm-1920) others=(' settings$') ;;
    wm-1366 | bare) others=('^Could not open$') ;;
    wm-scale2) others=(' settings$' '^Could not open$') ;;
  esac

  # The window's frame lies inside the work area (FX.. and AX.. as measured last).
  frame_inside() {
    [ "$FX" -ge "$AX" ] && [ "$FY" -ge "$AY" ] && [ $((FX + FW)) -le $((AX + AW)) ] \
      && [ $((FY + FH)) -le $((AY + AH)) ]
  }
  # The window's minimum size (WM_NORMAL_HINTS, screen pixels) fits the work area.
  minimum_fits() {
    local hints min_w min_h
    hints=$(xprop -id "$1" WM_NORMAL_HINTS)
    min_w=$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1/p' <<<"$hints")
    min_h=$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\2/p' <<<"$hints")
    echo "$2 minimum size: ${min_w:-?}x${min_h:-?}"
    [ -n "$min_w" ] && [ "$min_w" -le "$AW" ] && [ "$min_h" -le "$AH" ]
  }

  main="" frame_ok=0 stacked=0 focus_ok=0 transient_ok=0 settings_ok=1 settings=""
  deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    main=$(shown '^Jorv Studio$')
    if [ -n "$main" ] && frame_of "$main"; then
      work_area
      frame_ok=0
      frame_inside && frame_ok=1
      stacked=1 transient_ok=1 below=$(position "$main") top=""
      for pattern in "${others[@]}"; do
        other=$(shown "$pattern")
        here=""
        [ -n "$other" ] && here=$(position "$other")
        if [ -z "$here" ] || [ -z "$below" ] || [ "$here" -le "$below" ]; then stacked=0; fi
        below="$here" top="$other"
        if [ -n "$other" ] && [ "$wm" -eq 1 ] && [ "$pattern" = '^Could not open$' ]; then
          owner=$(xprop -id "$other" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# //p')
          [ -n "$owner" ] && [ "$(printf '%d' "$owner")" = "$main" ] || transient_ok=0
        fi
      done
      focus_ok=0
      [ -n "$top" ] && [ "$(focused)" = "$top" ] && focus_ok=1
      # The settings window, where one opened at start-up, fits with its frame as well.
      settings_ok=1
      if [ "$mode" = wm-1920 ] || [ "$mode" = wm-scale2 ]; then
        settings=$(shown ' settings$')
        settings_ok=0
        if [ -n "$settings" ] && frame_of "$settings"; then
          SX=$FX SY=$FY SW=$FW SH=$FH
          frame_inside && settings_ok=1
          frame_of "$main" # FX.. are the main window's again for the report
        fi
      fi
      [ $frame_ok -eq 1 ] && [ $stacked -eq 1 ] && [ $focus_ok -eq 1 ] && [ $transient_ok -eq 1 ] \
        && [ $settings_ok -eq 1 ] && break
    fi
    sleep 0.2
  done
  echo "main window $main: frame ${FX:-?},${FY:-?} ${FW:-?}x${FH:-?} in the work area ${AX:-?},${AY:-?} ${AW:-?}x${AH:-?}"
  [ -n "$settings" ] && echo "settings window $settings: frame ${SX:-?},${SY:-?} ${SW:-?}x${SH:-?}"
  echo "stacking (bottom to top): $(stacking | tr '\n' ' '); focus: $(focused)"
  import -window root "$artefacts/$mode.png" || problem="no screenshot; "
  [ -n "$main" ] || problem+="no main window; "
  [ $frame_ok -eq 1 ] || problem+="the main window's frame is not inside the work area; "
  [ $stacked -eq 1 ] || problem+="the windows opened at start-up are not above the main window; "
  [ $focus_ok -eq 1 ] || problem+="the last window opened at start-up does not have the focus; "
  [ $transient_ok -eq 1 ] || problem+="the message box is not a dialog of the main window; "
  [ $settings_ok -eq 1 ] || problem+="the settings window's frame is not inside the work area; "
  if [ "$mode" = wm-scale2 ]; then
    grep -Eq "window: framed .* at scale 2\.00$" "$log" || problem+="the window was not placed at scale 2; "
    minimum_fits "$main" "main window" || problem+="the minimum size does not fit the work area; "
    { [ -n "$settings" ] && minimum_fits "$settings" "settings window"; } \
      || problem+="the settings window's minimum size does not fit the work area; "
  fi
  [ -z "$problem" ] || { echo "FAIL: $problem" >&2; exit 1; }
  # The box is answered, so that closing the main window ends the program.
  for _ in $(seq 20); do
    box=$(shown '^Could not open$')
    [ -n "$box" ] || exit 0
    xdotool windowfocus --sync "$box" >/dev/null 2>&1
    xdotool key shift; sleep 0.2; xdotool key Return; sleep 0.5
  done
  echo "FAIL: the box stayed after Return" >&2
  exit 1
fi

mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home fit
printf 'this is not a project' >"$tmp/broken.jorv"

options=() hooks=()
case "$mode" in
  wm-1920) options=(--wm --size 1920x1080) hooks=(JORV_RENDER=1) ;;
  wm-1366) options=(--wm --size 1366x768) hooks=("JORV_OPEN=$tmp/broken.jorv") ;;
  wm-scale2) options=(--wm --scale 2 --size 1920x1080) hooks=(JORV_RENDER=1 "JORV_OPEN=$tmp/broken.jorv") ;;
  bare) options=(--size 1366x768) hooks=("JORV_OPEN=$tmp/broken.jorv" JORV_WINDOW=3000x2000) ;;
  *) fail "unknown mode $mode" ;;
esac

"$here/run-app.sh" --program "$program" --home "$home" --timeout 120 "${options[@]}" \
  --wait-for "window: (framed .* inside|not shown)" \
  --before-close "'$here/fit-e2e.sh' check $mode '$artefacts' && { ($dont_save) & }" --close-with "$wmclose" --artefacts "$artefacts" \
  JORV_NO_WELCOME=1 "${hooks[@]}" >"$tmp/out" 2>&1
status=$?
cp "$tmp/out" "$artefacts/run.txt"
[ $status -eq 0 ] || { cat "$tmp/out" >&2; fail "run-app ended with $status"; }
grep -q '^exit: 0$' "$tmp/out" || fail "the program did not end with status 0"
cat "$artefacts/commands.log"
last_is "quit: device closed, shutdown complete"
echo "PASS: $mode"
