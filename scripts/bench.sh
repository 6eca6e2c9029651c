#!/usr/bin/env bash
# Sets up the machine, builds the benchmarks and runs them all.
# Extra arguments go to every benchmark (e.g. --benchmark_filter=Block).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup
configure "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
build "$ROOT/build" --target all
for b in "$ROOT"/build/bench/jorv_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true "$@"
done
