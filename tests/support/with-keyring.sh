#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked keyring of its own: a fresh
# HOME, dbus-run-session, and gnome-keyring-daemon (secrets only) unlocked with a test
# password. JORV_KEYRING_TEST=1 tells the keyring tests that they may run. The daemon is
# stopped by its process id, and the bus ends with the command.
#   with-keyring.sh COMMAND [ARGS...]
set -uo pipefail
if [ "${1:-}" != "--inside" ]; then
  for tool in dbus-run-session gnome-keyring-daemon gdbus; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with-keyring: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  work="$(mktemp -d -t jorv-keyring.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/run"
  chmod 700 "$work/run"
  HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    DISPLAY=:65534 \
    dbus-run-session -- "$0" --inside "$@"
  exit $?
fi
shift
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'jorv-test-password' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
daemon=$!
stop() {
  kill -TERM "$daemon" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
}
trap stop EXIT
for _ in $(seq 100); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.1
done
JORV_KEYRING_TEST=1 "$@"
