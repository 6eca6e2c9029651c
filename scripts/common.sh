# Shared by the scripts in this folder: set-up, configure and build, each stage said in one
# line under the script's name ("run: building").
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
STAGE_NAME="$(basename "$0" .sh)"

say() {
  echo "$STAGE_NAME: $*"
}

# The set-up script that last ran to its end on this machine, as its SHA-256 (the package
# list is part of it).
SETUP_STAMP="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/jorv-studio/setup.stamp"

# Runs the set-up only when something needs it: a machine whose stamp names the set-up
# script as it is now, and whose packages, locale and unpacked dependencies are all in place
# (the script's quick check), is up to date. A fresh machine has no stamp and gets the
# whole set-up.
setup() {
  local hash
  hash="$(sha256sum "$ROOT/scripts/setup.sh" | cut -d' ' -f1)"
  if [ -f "$SETUP_STAMP" ] && [ "$(cat "$SETUP_STAMP")" = "$hash" ] \
    && bash "$ROOT/scripts/setup.sh" --check; then
    say "set-up up to date"
    return 0
  fi
  say "setting up the machine"
  if [ "$(id -u)" -eq 0 ]; then
    bash "$ROOT/scripts/setup.sh"
  else
    sudo bash "$ROOT/scripts/setup.sh"
  fi
  mkdir -p "$(dirname "$SETUP_STAMP")"
  echo "$hash" >"$SETUP_STAMP"
}

# cache_holds CACHE [-DNAME=VALUE | -DNAME:TYPE=VALUE ...]: CMake's cache file already holds
# every option given.
cache_holds() {
  local cache="$1" option name value line
  shift
  for option in "$@"; do
    case "$option" in
      -D*=*) ;;
      *) return 1 ;;
    esac
    name="${option#-D}"
    value="${name#*=}"
    name="${name%%=*}"
    name="${name%%:*}"
    line="$(grep -m1 -E "^$name(:[A-Z]+)?=" "$cache")" || return 1
    [ "${line#*=}" = "$value" ] || return 1
  done
}

# configure DIR [cmake options...]: a folder is configured once. After that ninja reruns
# CMake by itself whenever a CMakeLists.txt or cmake file changed, so the folder is only
# configured again when an option given here differs from what its cache holds.
configure() {
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ] || [ ! -f "$dir/CMakeCache.txt" ]; then
    say "configuring $(basename "$dir")"
    CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  elif ! cache_holds "$dir/CMakeCache.txt" "$@"; then
    say "configuring $(basename "$dir") again: its options changed"
    cmake "$dir" "$@" >/dev/null
  else
    say "$(basename "$dir") is configured"
  fi
}

build() {
  local dir="$1"
  shift
  say "building in $(basename "$dir")"
  cmake --build "$dir" "$@"
}
