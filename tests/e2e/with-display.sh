#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own, for the few unit tests that must show
# real windows (the framework's message boxes): DISPLAY points at it and JORV_TEST_DISPLAY=1
# tells those tests that they may. Stops the display by its process id.
#   with-display.sh COMMAND [ARGS...]
set -uo pipefail
# shellcheck source=e2e-common.sh
source "$(dirname "$0")/e2e-common.sh"
work="$(mktemp -d -t jorv-display.XXXXXX)"
xvfb_pid=""
stop() {
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop EXIT
start_display "$work" 1280x1024x24 || { echo "with-display: no display" >&2; exit 1; }
# The window-manager atoms the framework uses unchecked once it finds them (the program makes
# them itself at start, app/shell/X11Display.cpp); the server keeps them (-noreset).
for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS _NET_WM_PING WM_CHANGE_STATE WM_STATE \
  _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
  DISPLAY="$display" xprop -root -f _JORV_TEST_ATOM 32a -set _JORV_TEST_ATOM "$atom" \
    || { echo "with-display: could not make the atom $atom" >&2; exit 1; }
done
DISPLAY="$display" JORV_TEST_DISPLAY=1 "$@"
