#!/usr/bin/env bash
# Sets up the machine (only when something is missing), builds the program and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup
configure "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
build "$ROOT/build" --target jorv-studio
say "starting Jorv Studio"
exec "$ROOT/build/app/jorv-studio" "$@"
