#!/usr/bin/env bash
# Sets up this machine, builds everything and runs every test: the Windows tree built by clang
# and lld with its Wine tests, the native tests of the portable core, then the Windows tests and
# the end-to-end tests under Wine on the GCC-built programs, then the native tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then short libFuzzer runs of the fuzz targets.
# Each step is a workflow preset of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# Builds and ctest use every core this machine has.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset windows
cmake --workflow --preset windows-clang
cmake --workflow --preset all
cmake --workflow --preset native-sanitize
cmake --workflow --preset fuzz
