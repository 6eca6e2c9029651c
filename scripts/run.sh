#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup
configure "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
build "$ROOT/build" --target jorv-studio
exec "$ROOT/build/app/jorv-studio" "$@"
