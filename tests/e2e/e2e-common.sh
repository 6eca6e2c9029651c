# Shared by the end-to-end scripts that source it: the private HOME of a run, failing with a
# reason, checking the program's log, and answering the quit question. The caller sets `log`
# to the program's "diagnostics.log" (`e2e_home` does) before it checks a line.

# The run's scratch folder `tmp` (removed when the script ends) with a private `home` and its
# `support` folder, where the program keeps `log`; the ARTEFACTS folder made empty. The
# argument names the scratch folder.
e2e_home() {
  tmp="$(mktemp -d -t "jorv-$1-e2e.XXXXXX")"
  trap 'rm -rf "$tmp"' EXIT
  rm -rf "$artefacts"
  mkdir -p "$artefacts"
  home="$tmp/home"
  support="$home/.config/Jorv Studio"
  log="$support/diagnostics.log"
  mkdir -p "$support"
}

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

# A command for run-app.sh's --before-close: answers the quit question "Save the current
# project first?" with "Don't save", the middle of its three buttons (the framework draws the
# box as a window of its own).
dont_save='box=$(timeout 20 xdotool search --sync --onlyvisible --name "^Save the current project first\?\$" | head -n 1)
[ -n "$box" ] || { echo "no quit question" >&2; exit 1; }
sleep 0.5
eval $(xdotool getwindowgeometry --shell $box)
xdotool mousemove $((X + WIDTH / 2 - 8)) $((Y + HEIGHT - 38)) click 1'
