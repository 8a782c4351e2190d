#!/usr/bin/env bash
# A long run of the panel against the stand-in board with random unplugs and typing; prints the
# panel's resource use at the start and at the end.  scripts/soak.sh [SECONDS=3600] [SEED=1]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$(nproc)"
# Wine takes a prefix by its absolute path only.
tests/e2e/make-template.sh "$PWD/build/windows/e2e/template" \
  "$PWD/build/windows/standin/driver/quorbel_standin.sys" "$PWD/build/windows/tools/probe.exe" >/dev/null
exec python3 tests/e2e/soak.py "$@"
