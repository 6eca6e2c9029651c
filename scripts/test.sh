#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
#   scripts/test.sh            all tests, then the JUCE-free threaded tests under ThreadSanitizer
#   scripts/test.sh --no-tsan  skip the ThreadSanitizer pass
#   scripts/test.sh --asan     run the JUCE-free tests under AddressSanitizer instead
# The whole suite includes the fuzz targets' regression run (the fuzz.* tests: every target
# over its seeds and saved findings, about a second); scripts/fuzz.sh does the searching.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sanitizer=thread
# A test that hangs fails on its own instead of stalling the whole run.
timeout=600
for arg in "$@"; do
  case "$arg" in
    --no-tsan) sanitizer="" ;;
    --asan) sanitizer=address ;;
    *) echo "usage: scripts/test.sh [--no-tsan|--asan]" >&2; exit 2 ;;
  esac
done

setup
configure "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
build "$ROOT/build"
ctest --test-dir "$ROOT/build" --output-on-failure --timeout "$timeout" -j "$(nproc)"

if [ -n "$sanitizer" ]; then
  dir="$ROOT/build-$sanitizer"
  configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJORV_SANITIZE="$sanitizer" \
    -DJORV_WITH_JUCE=OFF -DJORV_BUILD_BENCH=OFF
  build "$dir"
  # ThreadSanitizer only learns from code that runs on several threads at once, and it
  # slows everything else down several-fold: its pass runs the tests that start threads,
  # which name what they do ("...Threads...", "...WhileBlocksRun", pools, workers, rings,
  # renders). Name a new threaded test so that it matches. AddressSanitizer runs them all.
  only=()
  if [ "$sanitizer" = thread ]; then
    only=(-R 'Thread|Pool|Render|Worker|Router|Audition|Ring|Exchange|Concurr|AtOnce|WhileBlocksRun|WhileTheDeckWrites|ReadWhole|ReadersSee|Cancellation|MidiRec|TakeRec|RealtimeGuard|HandOver|OffTheHeap|^Param\.')
  fi
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan.supp" \
    ASAN_OPTIONS="detect_leaks=1" \
    LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp" \
    ctest --test-dir "$dir" --output-on-failure --timeout "$timeout" -j "$(nproc)" "${only[@]}"
fi
