#!/usr/bin/env bash
# Builds the fuzz targets of the readers of outside text (tests/fuzz) in build-fuzz/, with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and runs them.
#   scripts/fuzz.sh                   every target for 60 seconds each
#   scripts/fuzz.sh TARGET [SECONDS]  one target ("all" for every one)
#   scripts/fuzz.sh --list            the targets
# Seeds come from the program's own writers (jorv_fuzz_seeds); what a run finds new is kept in
# build-fuzz/fuzz-corpus/TARGET/, and an input that crashes, hangs or breaks a check in
# build-fuzz/fuzz-artifacts/TARGET/. A run that finds anything exits non-zero.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

target="${1:-all}"
seconds="${2:-60}"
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
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
found=0
while read -r name dictionary; do
  [ "$target" = all ] || [ "$target" = "$name" ] || continue
  found=1
  corpus="$dir/fuzz-corpus/$name"
  artifacts="$dir/fuzz-artifacts/$name"
  mkdir -p "$corpus" "$artifacts" "$dir/fuzz-seeds/$name"
  echo "fuzz: $name for ${seconds}s"
  if ! "$dir/tests/fuzz/fuzz_$name" "$corpus" "$dir/fuzz-seeds/$name" \
      -dict="$dictionary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 2>"$dir/fuzz-$name.log"; then
    status=1
    echo "fuzz: $name found a fault; see $dir/fuzz-$name.log and $artifacts/" >&2
  fi
  grep -E "^(stat::|#[0-9]+[[:space:]]+DONE)" "$dir/fuzz-$name.log" || true
done < "$dir/fuzz-targets.txt"

if [ "$found" = 0 ]; then
  echo "fuzz: no target named $target (scripts/fuzz.sh --list)" >&2
  exit 2
fi
exit "$status"
