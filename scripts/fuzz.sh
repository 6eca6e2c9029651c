#!/usr/bin/env bash
# Builds the fuzz targets of the readers of outside data (tests/fuzz) in build-fuzz/, with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and runs them.
#   scripts/fuzz.sh                   every target for 60 seconds each
#   scripts/fuzz.sh TARGET [SECONDS]  one target ("all" for every one)
#   scripts/fuzz.sh --list            the targets
#   FUZZ_JOBS=N scripts/fuzz.sh all S runs N targets at a time (default 1), each on one core
# Seeds come from the program's own writers (jorv_fuzz_seeds), and every run starts from the
# inputs that once broke a target too (tests/fuzz/regressions/TARGET/). What a run finds new
# is kept in build-fuzz/fuzz-corpus/TARGET/, and an input that crashes, hangs, leaks or breaks
# a check in build-fuzz/fuzz-artifacts/TARGET/; copy it to tests/fuzz/regressions/TARGET/ once
# its fault is mended. The log of each run is build-fuzz/fuzz-TARGET.log; the summary line
# gives its executions per second and its coverage (cov: edges, ft: features). A run that
# finds anything exits non-zero.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

target="${1:-all}"
seconds="${2:-60}"
jobs="${FUZZ_JOBS:-1}"
dir="$ROOT/build-fuzz"

setup
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJORV_SANITIZE=address -DJORV_FUZZ=ON \
  -DJORV_BUILD_TESTS=OFF -DJORV_BUILD_BENCH=OFF
nice cmake --build "$dir" --target jorv_fuzz

if [ "$target" = "--list" ]; then
  cut -d' ' -f1 "$dir/fuzz-targets.txt"
  exit 0
fi

"$dir/tests/fuzz/jorv_fuzz_seeds" "$dir/fuzz-seeds"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
# The framework's own undefined behaviour that is its design and harmless: scripts/ubsan.supp.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/scripts/ubsan.supp"

# run NAME DICTIONARY: one target for the given time; its summary, or its finding.
run() {
  local name="$1" dictionary="$2"
  local corpus="$dir/fuzz-corpus/$name" artifacts="$dir/fuzz-artifacts/$name"
  local saved="$ROOT/tests/fuzz/regressions/$name" log="$dir/fuzz-$name.log"
  local dict=()
  [ "$dictionary" = "-" ] || dict=(-dict="$dictionary")
  mkdir -p "$corpus" "$artifacts" "$dir/fuzz-seeds/$name"
  local inputs=("$corpus" "$dir/fuzz-seeds/$name")
  [ -d "$saved" ] && inputs+=("$saved")
  echo "fuzz: $name for ${seconds}s"
  local status=0
  nice "$dir/tests/fuzz/fuzz_$name" "${inputs[@]}" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -max_len=65536 -artifact_prefix="$artifacts/" -print_final_stats=1 2>"$log" || status=1
  local summary
  summary="$(grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -1 || true)"
  echo "fuzz: $name: ${summary:-no summary} $(grep -E "^stat::average_exec_per_sec" "$log" | tr -d ' ' || true)"
  if [ "$status" != 0 ]; then
    echo "fuzz: $name found a fault; see $log and $artifacts/" >&2
  fi
  return "$status"
}

status=0
found=0
running=0
while read -r name dictionary; do
  [ "$target" = all ] || [ "$target" = "$name" ] || continue
  found=1
  if [ "$jobs" -gt 1 ]; then
    run "$name" "$dictionary" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || status=1
      running=$((running - 1))
    fi
  else
    run "$name" "$dictionary" || status=1
  fi
done < "$dir/fuzz-targets.txt"
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done

if [ "$found" = 0 ]; then
  echo "fuzz: no target named $target (scripts/fuzz.sh --list)" >&2
  exit 2
fi
exit "$status"
