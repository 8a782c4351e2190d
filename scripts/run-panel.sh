#!/usr/bin/env bash
# Sets up this machine, builds the panel and the stand-in board, starts the board in the
# project's own Wine prefix and then the panel.
#
#   scripts/run-panel.sh               with a display, the window stays until Exit (or Esc);
#                                      without one, the panel runs on a private virtual display
#                                      until its first serial poll, a screenshot of the window
#                                      is saved, its path and the board's packet log printed,
#                                      and everything that was started is ended
#   scripts/run-panel.sh --keep        the panel on a private virtual display that stays up
#                                      (with or without a display of your own)
#   scripts/run-panel.sh --screenshot  a screenshot of the kept panel: build/run/panel.png
#   scripts/run-panel.sh --end         ends the kept panel, its board and its display
set -euo pipefail
. "$(dirname "$0")/fixed-layout.sh"
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  "" | --keep | --screenshot | --end) ;;
  -h | --help) sed -n '5,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: scripts/run-panel.sh [--keep | --screenshot | --end]" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "usage: scripts/run-panel.sh [--keep | --screenshot | --end]" >&2; exit 2; }

source scripts/prefix.sh
# The kept panel's display: its name and the Xvfb that serves it, beside the prefix.
keepfile=$WINEPREFIX.display
shot=$QUORBEL_ROOT/build/run/panel.png

# Whether the process runs (an ended one nobody has reaped yet does not).
runs() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# The Xvfb of the kept panel, if it still runs: "DISPLAY PID".
kept_display() {
  local name pid
  [ -s "$keepfile" ] || return 1
  read -r name pid <"$keepfile"
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && runs "$pid" || return 1
  echo "$name $pid"
}

# Saves the panel's window, cropped from the display's root window, as $shot.
screenshot() {
  local left top width height
  read -r left top width height < <(wine "$QUORBEL_BUILD/tools/probe.exe" dump | tr -d '\r' |
    sed -n 's/^window .*client=\([0-9-]*\),\([0-9-]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p')
  [ -n "${height:-}" ] || { echo "run-panel: no panel window to take" >&2; return 1; }
  import -display "$DISPLAY" -window root "$shot.full.png"
  convert "$shot.full.png" -crop "${width}x${height}+${left}+${top}" +repage "$shot"
  rm -f "$shot.full.png"
  echo "Screenshot of the panel: $shot"
}

case "$mode" in
  --screenshot)
    read -r DISPLAY _ < <(kept_display) ||
      { echo "run-panel: no kept panel runs (start one with scripts/run-panel.sh --keep)" >&2; exit 1; }
    export DISPLAY
    screenshot
    exit 0 ;;
  --end)
    if read -r name pid < <(kept_display); then
      wineserver -k 2>/dev/null || true
      kill "$pid"
      for _ in $(seq 100); do runs "$pid" || break; sleep 0.05; done
      rm -f "$keepfile"
      echo "The panel, its board and the display $name ended."
    else
      rm -f "$keepfile"
      echo "run-panel: no kept panel runs" >&2
      exit 1
    fi
    exit 0 ;;
  *)
    # One panel per prefix: a second would find the kept one's start guard and end at once, and
    # this script's cleanup would end the kept one with it.
    if read -r name _ < <(kept_display); then
      echo "run-panel: a kept panel runs already on $name (see it: scripts/run-panel.sh" \
        "--screenshot; end it: scripts/run-panel.sh --end)" >&2
      exit 1
    fi ;;
esac

scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$(nproc)" --target quorbel quorbel_standin boardctl probe
# The panel's log and screenshot go here, wherever QUORBEL_PREFIX puts the prefix.
mkdir -p "$QUORBEL_ROOT/build/run"

tests/wine/make-prefix.sh "$WINEPREFIX"

# Installs the stand-in board from this build and starts it; quiet unless it fails.
start_board() {
  local out
  out=$(bash standin/standin.sh install "$WINEPREFIX" "$QUORBEL_BUILD/standin/driver/quorbel_standin.sys" 2>&1 &&
    bash standin/standin.sh start "$WINEPREFIX" 2>&1) || { echo "$out" >&2; exit 1; }
}

if [ -z "$mode" ] && [ -n "${DISPLAY:-}" ]; then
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

# A private virtual display. A kept one runs in a session of its own, so that it outlives this
# script and the terminal it was started from.
displayfile=$(mktemp)
if [ "$mode" = --keep ]; then
  setsid Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$displayfile" \
    </dev/null >/dev/null 2>&1 &
else
  Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$displayfile" >/dev/null 2>&1 &
fi
started+=($!)
xvfb=$!
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$displayfile")
rm -f "$displayfile"

# The board starts on the panel's display, so the prefix's desktop is the virtual one.
start_board

if [ "$mode" = --keep ]; then
  setsid wine "$QUORBEL_BUILD/app/quorbel.exe" </dev/null >/dev/null \
    2>"$QUORBEL_ROOT/build/run/panel.log" &
else
  wine "$QUORBEL_BUILD/app/quorbel.exe" 2>"$QUORBEL_ROOT/build/run/panel.log" &
fi
panel=$!
started=("$panel" "${started[@]}")
wine "$QUORBEL_BUILD/tools/probe.exe" wait 20000 >/dev/null
serial=$(wine "$QUORBEL_BUILD/standin/boardctl/boardctl.exe" status | tr -d '\r' | sed -n 's/^serial=//p')
wine "$QUORBEL_BUILD/tools/probe.exe" wait-text 100 "Serial Number: $serial" 5000 ||
  echo "run-panel: the first poll did not show the board's serial number" >&2

screenshot
if [ "$mode" = --keep ]; then
  echo "$DISPLAY $xvfb" >"$keepfile"
  started=()
  trap - EXIT
  echo "The panel runs on the private display $DISPLAY (Xvfb, pid $xvfb) against the stand-in"
  echo "board in $WINEPREFIX."
  echo "  drive the board:  scripts/boardctl.sh log   (and the other boardctl.sh commands)"
  echo "  see it:           scripts/run-panel.sh --screenshot   (saves $shot)"
  echo "  or any X client:  DISPLAY=$DISPLAY xwininfo -root -tree"
  echo "  end it:           scripts/run-panel.sh --end"
  exit 0
fi
echo "The board's packet log:"
wine "$QUORBEL_BUILD/standin/boardctl/boardctl.exe" log | tr -d '\r'
