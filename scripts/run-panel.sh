#!/usr/bin/env bash
# Sets up this machine, builds the panel and the stand-in board, starts the board in the
# project's own Wine prefix and then the panel.
#
# With a display the window stays until Exit (or Esc). Without one, the panel runs on a private
# virtual display until its first serial poll; then a screenshot of the window is saved, its
# path and the board's packet log are printed, and everything that was started is ended.
set -euo pipefail
. "$(dirname "$0")/fixed-layout.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$(nproc)" --target quorbel quorbel_standin boardctl probe
source scripts/prefix.sh
# The panel's log and screenshot go here, wherever QUORBEL_PREFIX puts the prefix.
mkdir -p "$QUORBEL_ROOT/build/run"

tests/wine/make-prefix.sh "$WINEPREFIX"

# Installs the stand-in board from this build and starts it; quiet unless it fails.
start_board() {
  local out
  out=$(bash standin/standin.sh install "$WINEPREFIX" "$QUORBEL_BUILD/standin/driver/quorbel_standin.sys" 2>&1 &&
    bash standin/standin.sh start "$WINEPREFIX" 2>&1) || { echo "$out" >&2; exit 1; }
}

if [ -n "${DISPLAY:-}" ]; then
    start_board
  echo "The stand-in board runs in $WINEPREFIX; watch it with: scripts/boardctl.sh log"
  exec wine "$QUORBEL_BUILD/app/quorbel.exe"
fi

started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

displayfile=$(mktemp)
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$displayfile" >/dev/null 2>&1 &
started+=($!)
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$displayfile")
rm -f "$displayfile"

# The board starts on the panel's display, so the prefix's desktop is the virtual one.
start_board

wine "$QUORBEL_BUILD/app/quorbel.exe" 2>"$QUORBEL_ROOT/build/run/panel.log" &
panel=$!
started=("$panel" "${started[@]}")
wine "$QUORBEL_BUILD/tools/probe.exe" wait 20000 >/dev/null
serial=$(wine "$QUORBEL_BUILD/standin/boardctl/boardctl.exe" status | tr -d '\r' | sed -n 's/^serial=//p')
wine "$QUORBEL_BUILD/tools/probe.exe" wait-text 100 "Serial Number: $serial" 5000 ||
  echo "run-panel: the first poll did not show the board's serial number" >&2

shot=$QUORBEL_ROOT/build/run/panel.png
read -r left top width height < <(wine "$QUORBEL_BUILD/tools/probe.exe" dump | tr -d '\r' |
  sed -n 's/^window .*client=\([0-9-]*\),\([0-9-]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p')
import -display "$DISPLAY" -window root "$shot.full.png"
convert "$shot.full.png" -crop "${width}x${height}+${left}+${top}" +repage "$shot"
rm -f "$shot.full.png"
echo "Screenshot of the panel: $shot"
echo "The board's packet log:"
wine "$QUORBEL_BUILD/standin/boardctl/boardctl.exe" log | tr -d '\r'
