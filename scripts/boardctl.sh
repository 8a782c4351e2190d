#!/usr/bin/env bash
# The stand-in board's control tool in the project's prefix, for use while the panel runs:
#   scripts/boardctl.sh log | status | clear | serial N | unplug | plug | fail on|off | short N | handles
set -euo pipefail
. "$(dirname "$0")/fixed-layout.sh"
source "$(dirname "$0")/prefix.sh"
exec wine "$QUORBEL_BUILD/standin/boardctl/boardctl.exe" "$@"
