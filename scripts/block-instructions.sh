#!/usr/bin/env bash
# Counts the instructions of every engine block of one benchmark run under callgrind and
# prints how they spread: blocks counted, mean, 99th percentile, worst, and worst / mean.
# Unlike wall-clock time the counts do not depend on what else the machine runs, so they
# show whether the block loop's work is spread evenly over the blocks.
#
#   scripts/block-instructions.sh LAST BENCHMARK [ARGUMENTS...]
#
# LAST is how many of the run's last blocks to count (the measured ones, after the warm-up).
# Example, two seconds of the full session at 256 frames (375 blocks):
#   scripts/block-instructions.sh 375 build/bench/jorv_bench_session --seconds=2 \
#     --benchmark_filter='block:256/bounced:0/stages:0'
# BLOCK_FUNCTION names another function to count per call instead of the engine's block
# (its full demangled name), e.g. the audio host's whole callback:
#   BLOCK_FUNCTION='jorv::AudioHost::audioDeviceIOCallbackWithContext(float const* const*, int,
#     float* const*, int, int, juce::AudioIODeviceCallbackContext const&)'
set -euo pipefail

if [ $# -lt 2 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "usage: scripts/block-instructions.sh LAST BENCHMARK [ARGUMENTS...]" >&2
  exit 2
fi
last="$1"
shift
command -v valgrind >/dev/null || { echo "block-instructions: valgrind is missing (scripts/setup.sh)" >&2; exit 1; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
block="${BLOCK_FUNCTION:-jorv::Engine::processBlock(jorv::Transport const&, float*, float*, int, float const*, float const*, jorv::Engine::LiveInput const*, float*, float*, jorv::Engine::LiveInput const*)}"
valgrind --tool=callgrind --dump-instr=no --dump-line=no --collect-atstart=no \
  --toggle-collect="$block" --dump-after="$block" \
  --callgrind-out-file="$out/blocks.%p" "$@" >"$out/stdout" 2>"$out/stderr" || {
  cat "$out/stderr" >&2
  exit 1
}

# One dump per block, numbered in order (by the number after the last dot: the temporary
# folder's own name has a dot too); each holds the block's total.
find "$out" -name 'blocks.*.*' | awk -F. '{ print $NF "\t" $0 }' | sort -n | cut -f2- | tail -n "$last" |
  xargs grep -h '^totals:' |
  awk '{ print $2 }' | sort -n | awk '
  { v[NR] = $1; sum += $1 }
  END {
    if (NR == 0) { print "block-instructions: no blocks were counted" > "/dev/stderr"; exit 1 }
    mean = sum / NR
    printf "blocks %d  mean %.0f  p99 %.0f  max %.0f  max/mean %.2f\n", NR, mean, v[int(0.99 * (NR - 1)) + 1], v[NR], v[NR] / mean
  }'
