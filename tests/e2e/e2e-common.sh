# Shared by the end-to-end scripts that source it: the private HOME of a run, failing with a
# reason, checking the program's log, and answering the quit question. The caller sets `log`
# to the program's "diagnostics.log" (`e2e_home` does) before it checks a line.

# A new scratch folder named after the argument, made private, its path printed. Its suffix is
# digits only: the program reads words, tempos and keys from every folder of a sample's path,
# and a random suffix such as "bdWksY" would make a test tone a kick drum.
e2e_scratch() {
  local name
  for _ in $(seq 100); do
    name="${TMPDIR:-/tmp}/jorv-$1-e2e.$(date +%s%N)$RANDOM"
    mkdir -m 700 "$name" 2>/dev/null && { printf '%s\n' "$name"; return 0; }
    [ -d "${TMPDIR:-/tmp}" ] || break
  done
  echo "no scratch folder could be made in ${TMPDIR:-/tmp}" >&2
  return 1
}

# The run's scratch folder `tmp` (removed when the script ends) with a private `home` and its
# `support` folder, where the program keeps `log`; the ARTEFACTS folder made empty. The
# argument names the scratch folder.
e2e_home() {
  tmp="$(e2e_scratch "$1")" || { echo "FAIL: no scratch folder" >&2; exit 1; }
  trap 'rm -rf "$tmp"' EXIT
  rm -rf "$artefacts"
  mkdir -p "$artefacts"
  home="$tmp/home"
  support="$home/.config/Jorv Studio"
  log="$support/diagnostics.log"
  mkdir -p "$support"
}

# Gives the calling script a /dev/shm of its own: `own_shm "$0" "$@"` at its top runs the
# script again in a mount namespace with a private tmpfs there. Every JACK client makes its
# notification socket "/dev/shm/jack_CLIENT_UID_0" with no server name in it, and unlinks
# whatever has that name first, so two runs side by side whose clients share a name (the
# program, JUCE's probe "JuceJackDummy", jack_lsp) take each other's sockets; in a private
# /dev/shm they cannot, and JACK's registry of servers is the run's own too. As root the
# namespace is made directly; as another user through a user namespace, which then maps the
# user back to itself so that the run's files are the user's. Where neither is allowed, the
# script goes on with the shared /dev/shm and says so.
own_shm() {
  local script="$1" uid gid
  shift
  if [ "${E2E_OWN_SHM:-}" = "$$" ]; then unset E2E_OWN_SHM; return 0; fi
  local mount_it='mount -t tmpfs -o mode=1777 jorv-e2e-shm /dev/shm'
  uid="$(id -u)" gid="$(id -g)"
  if [ "$uid" -eq 0 ]; then
    if unshare --mount --propagation private -- bash -c "$mount_it" 2>/dev/null; then
      E2E_OWN_SHM=$$ exec unshare --mount --propagation private -- \
        bash -c "$mount_it"' && exec "$0" "$@"' "$script" "$@"
    fi
  else
    local back="unshare --map-user=$uid --map-group=$gid --"
    if unshare --map-root-user --mount --propagation private -- bash -c "$mount_it && $back true" 2>/dev/null; then
      E2E_OWN_SHM=$$ exec unshare --map-root-user --mount --propagation private -- \
        bash -c "$mount_it && exec $back"' "$0" "$@"' "$script" "$@"
    fi
  fi
  echo "$(basename "$script"): no private /dev/shm here (no mount namespace); runs side by side may disturb each other's JACK clients" >&2
}

# Starts a private Xvfb on a free display number it picks itself: `start_display WORK SIZE
# [XVFB OPTIONS...]` (SIZE as WxHxDEPTH; the server's log is WORK/xvfb.log) sets `xvfb_pid` at once and `display` (":N") once the display accepts
# a connection, within 30 seconds; 1, saying why, when it does not. The number alone is not
# enough: a client that connects before the server takes connections fails to open the
# display. -noreset keeps the server as it is when its last client leaves (the readiness probe
# is one), where a bare Xvfb would reset and forget every atom just as the next client comes.
start_display() {
  local work="$1" size="$2" until=$((SECONDS + 30))
  shift 2
  display=""
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset "$@" 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  while ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
    kill -0 "$xvfb_pid" 2>/dev/null && [ $SECONDS -lt $until ] \
      || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }
    sleep 0.1
  done
  local candidate=":$(tr -d '[:space:]' <"$work/display")"
  until DISPLAY="$candidate" timeout 10 xdpyinfo >/dev/null 2>&1; do
    kill -0 "$xvfb_pid" 2>/dev/null && [ $SECONDS -lt $until ] \
      || { echo "the display $candidate took no connection" >&2; cat "$work/xvfb.log" >&2; return 1; }
    sleep 0.1
  done
  display="$candidate"
}

# The machine's load average over 1, 5 and 15 minutes.
machine_load() { cut -d' ' -f1-3 /proc/loadavg; }
# The path of the executable NAME built somewhere under the build folder DIR.
built() { find "$1" -type f -name "$2" -perm -u+x | head -n 1; }

# A log line's time stamp.
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  '
fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep -Eq -- "$stamp$1" "$log" || fail "no log line /$1/"; }
# How many log lines match.
count() { grep -Ec -- "$stamp$1" "$log"; }
last_is() {
  local last
  last="$(tail -n 1 "$log" | cut -c22-)"
  [ "$last" = "$1" ] || fail "last log line is '$last', not '$1'"
}

# The program's quit questions, as a pattern of their box's whole title: "Save the current
# project first?" when the project has unsaved work, "Quit with recordings not saved?" when
# only recordings nobody saved would be left behind (kept in the takes folder).
quit_question='^(Save the current project first|Quit with recordings not saved)\?$'

# A command for run-app.sh's --before-close: answers whichever quit question shows so that the
# program quits: "Save the current project first?" with "Don't save", the middle of its three
# buttons ("Save", "Don't save", "Cancel"), and "Quit with recordings not saved?" with "Quit",
# the first of its two ("Quit", "Cancel"). The framework draws the box as a window of its own
# and centres its buttons along its bottom. A window that vanishes while xdotool looks ends
# that xdotool call, so the display is asked again until the box shows. On a loaded machine the
# box can show before it takes clicks: the button is clicked again until the box is gone.
dont_save='question="'"$quit_question"'"
box=""
for _ in $(seq 80); do
  box=$(xdotool search --onlyvisible --name "$question" 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  sleep 0.25
done
[ -n "$box" ] || { echo "no quit question" >&2; exit 1; }
title=$(xdotool getwindowname $box 2>/dev/null)
# The answer button'"'"'s centre, from the middle of the box.
offset=-8
[ "$title" = "Quit with recordings not saved?" ] && offset=-52
sleep 0.5
for try in $(seq 10); do
  geometry=$(xdotool getwindowgeometry --shell $box 2>/dev/null) || exit 0
  eval "$geometry"
  echo "dont_save: click $try at $((X + WIDTH / 2 + offset)),$((Y + HEIGHT - 38)) on \"$title\" box $box (${WIDTH}x${HEIGHT})"
  xdotool mousemove $((X + WIDTH / 2 + offset)) $((Y + HEIGHT - 38)) click 1
  for _ in $(seq 8); do
    xdotool search --onlyvisible --name "$question" 2>/dev/null | grep -qx "$box" || exit 0
    sleep 0.25
  done
done
echo "dont_save: the box stayed after 10 clicks" >&2; exit 1'

# The main window once it is on screen at its real size: `mainwindow [SECONDS]` waits up to
# SECONDS (10 unless told) and sets win, X, Y (the origin of its content), WIDTH and HEIGHT;
# 1, saying so, when no such window showed in time. On a loaded machine the window is mapped
# seconds after the launch line: a click or a close request sent before then reaches no
# window. Small windows carrying the program's name (a drag image, a tooltip) are passed
# over: the largest shown one counts once it has the main window's least size (1100x640).
# Scripts that source this file have the function too; run-app.sh waits with it before it
# drives, shoots or closes.
main_window='mainwindow() {
  local until=$((SECONDS + ${1:-10})) w geometry best=0 bx by bw bh
  while :; do
    best=0
    for w in $(xdotool search --onlyvisible --name "^Jorv Studio\$" 2>/dev/null); do
      geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
      eval "$geometry"
      if [ "${WIDTH:-0}" -ge 1000 ] && [ "${HEIGHT:-0}" -ge 600 ] && [ $((WIDTH * HEIGHT)) -gt "$best" ]; then
        best=$((WIDTH * HEIGHT)) win=$w bx=$X by=$Y bw=$WIDTH bh=$HEIGHT
      fi
    done
    if [ "$best" -gt 0 ]; then
      X=$bx Y=$by WIDTH=$bw HEIGHT=$bh
      return 0
    fi
    [ $SECONDS -lt $until ] || break
    sleep 0.2
  done
  WIDTH="" HEIGHT=""
  echo "no main window shown within ${1:-10} s" >&2
  return 1
}'
eval "$main_window"

# Functions for the command strings run-app.sh runs beside the program (--before-close and
# the like): put "$drive_common" first in the string.
#   waitfor PATTERN [TRIES]  waits for a log line (TRIES tenths of a second, 200 unless told)
#   focusmain                gives the main window the X focus; a lone Shift goes ahead of the
#                            keys that count (the framework's keymap refresh swallows one)
#   keyaway NAME KEY         presses KEY on the window whose whole title is NAME until that
#                            window is gone (a new window's first key can be swallowed by the
#                            framework's keymap refresh, and the focus may not have settled)
#   mainwindow [SECONDS]     the main window once it is shown at its real size (main_window
#                            above), waiting up to SECONDS (10 unless told)
#   endtake SECONDS          once the master take (48 kHz, stereo, 24-bit) holds SECONDS more
#                            audio, its file grown by them, ends it with the master bar's REC
#                            button (a 1280x800 window at 80,80): a take ended this way holds
#                            what came before however long a loaded machine took to get there
drive_common='waitfor() { for _ in $(seq "${2:-200}"); do grep -Eq -- "$1" "$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log" && return 0; sleep 0.1; done; echo "no line /$1/" >&2; return 1; }
focusmain() { timeout 5 xdotool search --onlyvisible --name "^Jorv Studio\$" windowfocus --sync >/dev/null 2>&1; xdotool key shift; sleep 0.2; }
endtake() {
  local log="$JORV_E2E_HOME/.config/Jorv Studio/diagnostics.log" take grown
  take=$(grep -E -m1 "master record: started " "$log" | sed -E "s/^.*master record: started .* Hz [^/]*//")
  [ -f "$take" ] || { echo "no master take file ($take)" >&2; return 1; }
  grown=$(( $(stat -c %s "$take") + $1 * 48000 * 6 ))
  for _ in $(seq 600); do [ "$(stat -c %s "$take" 2>/dev/null || echo 0)" -ge "$grown" ] && break; sleep 0.1; done
  xdotool mousemove 1297 840 click 1
}
keyaway() {
  for _ in $(seq 10); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] || return 0
    timeout 5 xdotool windowfocus --sync "$w" >/dev/null 2>&1
    xdotool key shift; sleep 0.2; xdotool key "$2"; sleep 1
  done
  echo "$1 still shown after $2" >&2
  return 1
}
'"$main_window"'
'
