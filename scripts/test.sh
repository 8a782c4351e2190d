#!/usr/bin/env bash
# Sets up this machine, builds everything and runs every test: the native tests of the portable
# core, then the Windows tests and the end-to-end tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

cmake --preset windows
cmake --build --preset windows --parallel "$jobs"
cmake --preset native
cmake --build --preset native --parallel "$jobs"
ctest --preset all --parallel "$jobs"
