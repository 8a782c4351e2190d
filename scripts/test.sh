#!/usr/bin/env bash
# Sets up this machine, builds everything and runs every test: the native tests of the portable
# core, then the Windows tests and the end-to-end tests under Wine, then the native tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

cmake --preset windows
cmake --build --preset windows --parallel "$jobs"
cmake --preset native
cmake --build --preset native --parallel "$jobs"
ctest --preset all --parallel "$jobs"
cmake --preset native-sanitize
cmake --build --preset native-sanitize --parallel "$jobs"
ctest --preset native-sanitize --parallel "$jobs"
