# Shared by the scripts in this folder: set-up, configure and build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

setup() {
  if [ "$(id -u)" -eq 0 ]; then
    bash "$ROOT/scripts/setup.sh"
  else
    sudo bash "$ROOT/scripts/setup.sh"
  fi
}

# configure DIR [cmake options...]
configure() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  else
    cmake "$dir" "$@" >/dev/null
  fi
}

build() {
  local dir="$1"; shift
  cmake --build "$dir" "$@"
}
