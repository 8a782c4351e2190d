#!/usr/bin/env bash
# The prefix every end-to-end rig copies: a fresh Wine prefix with the stand-in board installed
# from the current build. Made once; the driver is installed again on every run, so a rebuilt
# driver is what the rigs load.
set -eu
. "$(dirname "$0")/../../scripts/fixed-layout.sh"
# Wine takes a prefix by its absolute path only.
template=$(realpath -m "$1")
standin_sys=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
"$here/../wine/make-prefix.sh" "$template"
bash "$here/../../standin/standin.sh" install "$template" "$standin_sys"
WINEPREFIX=$template wineserver -k 2>/dev/null || true
WINEPREFIX=$template wineserver -w
