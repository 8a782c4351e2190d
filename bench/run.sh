#!/usr/bin/env bash
# Builds what the benchmarks need, runs every one of them against its baseline (several times, in
# the same run on this machine) and prints one table: benchmark, ours, baseline, ratio, target.
#
#   bench/run.sh            the full run (about ten minutes: idle takes 2 x 60 s)
#   bench/run.sh --smoke    small counts, a minute: shows that every measurement runs
#   bench/run.sh --help     every parameter (counts, idle seconds, --only, --json)
#
# The full run exits 1 when a figure misses its target, 0 otherwise. The smoke run reports the
# ratios without judging them (its counts are too small for that) and exits 0 when every
# measurement ran; a measurement that fails ends it with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

# The Windows side: the product exe, the stand-in board and the measurement programs.
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$jobs" --target \
  quorbel quorbel_standin boardctl probe quorbel_bench quorbel_baseline \
  quorbel_baseline_icons tick_bench benchtool

# The native micro-benchmarks, optimised: the native preset is a debug build.
cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORBEL_WERROR=ON \
  -DQUORBEL_WINDOWS_BUILD_DIR= >/dev/null
cmake --build build/bench-native --parallel "$jobs" --target quorbel_native_bench

# The prefix every rig copies, with the board driver just built (as the end-to-end tests make it).
tests/e2e/make-template.sh "$PWD/build/windows/e2e/template" \
  "$PWD/build/windows/standin/driver/quorbel_standin.sys" "$PWD/build/windows/tools/probe.exe" >/dev/null

exec python3 bench/run_bench.py "$@"
