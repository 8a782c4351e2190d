#!/usr/bin/env bash
# Sets up this machine, builds the panel and the stand-in board, starts the board in the
# project's own Wine prefix and then the panel.
#
#   scripts/run-panel.sh [EXE]         with a display, the window stays until Exit (or Esc);
#                                      without one, the panel runs on a private virtual display
#                                      until its first serial poll, a screenshot of the window
#                                      is saved, its path and the board's packet log printed,
#                                      and everything that was started is ended
#   scripts/run-panel.sh --keep [EXE]  the panel on a private virtual display that stays up
#                                      (with or without a display of your own)
#   scripts/run-panel.sh --screenshot  a screenshot of the kept panel: build/run/panel.png
#   scripts/run-panel.sh --end         ends the kept panel, its board and its display
#
# EXE is the panel to run (the release zip's quorbel.exe, or any build's); without it, the one
# this script builds, build/windows/app/quorbel.exe.
set -euo pipefail
. "$(dirname "$0")/fixed-layout.sh"

usage() {
  echo "usage: scripts/run-panel.sh [--keep] [EXE] | --screenshot | --end" >&2
  exit 2
}
mode=
case "${1:-}" in
  --keep) mode=--keep; shift ;;
  --screenshot | --end) mode=$1; shift; [ $# -eq 0 ] || usage ;;
  -h | --help) sed -n '5,16s/^# \{0,1\}//p' "$0"; exit 0 ;;
  -*) usage ;;
esac
[ $# -le 1 ] || usage
# The exe as the caller named it, from the caller's folder.
exe=
if [ $# -eq 1 ]; then
  [ -f "$1" ] || { echo "run-panel: no exe at $1" >&2; exit 2; }
  exe=$(realpath -- "$1")
fi
cd "$(dirname "$0")/.."

source scripts/prefix.sh
# The kept panel's display: its name, the Xvfb that serves it and the panel's exe, beside the
# prefix.
keepfile=$WINEPREFIX.display
shot=$QUORBEL_ROOT/build/run/panel.png
[ -n "$exe" ] || exe=$QUORBEL_BUILD/app/quorbel.exe

# Whether the process runs (an ended one nobody has reaped yet does not).
runs() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# The Xvfb of the kept panel, if it still runs: "DISPLAY PID EXE".
kept_display() {
  local name pid kept_exe
  [ -s "$keepfile" ] || return 1
  read -r name pid kept_exe <"$keepfile"
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && runs "$pid" || return 1
  echo "$name $pid ${kept_exe:-$QUORBEL_BUILD/app/quorbel.exe}"
}

# Whether the exe runs as a Wine process of this prefix (its name, as the kernel keeps it).
panel_runs() {
  local dir name
  name=$(basename -- "$1")
  for dir in /proc/[0-9]*; do
    [ "$(cat "$dir/comm" 2>/dev/null)" = "${name:0:15}" ] && runs "${dir#/proc/}" || continue
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

# Saves the panel's window, cropped from the display's root window, as $shot. A minimised
# window has nothing on the display to take.
screenshot() {
  local left top width height
  read -r left top width height < <(wine "$QUORBEL_BUILD/tools/probe.exe" dump | tr -d '\r' |
    sed -n 's/^window .*client=\([0-9-]*\),\([0-9-]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p')
  [ -n "${height:-}" ] || { echo "run-panel: no panel window to take" >&2; return 1; }
  if wine "$QUORBEL_BUILD/tools/probe.exe" panels | grep -q ' minimized=1 '; then
    echo "run-panel: the panel is minimised: nothing of it shows on the display to take" >&2
    return 1
  fi
  if [ "$width" -le 1 ] || [ "$height" -le 1 ]; then
    echo "run-panel: the panel's window shows no area to take (${width} x ${height})" >&2
    return 1
  fi
  import -display "$DISPLAY" -window root "$shot.full.png"
  convert "$shot.full.png" -crop "${width}x${height}+${left}+${top}" +repage "$shot"
  rm -f "$shot.full.png"
  echo "Screenshot of the panel: $shot"
}

# What is left of a kept panel that ended by itself (Exit or Esc), and how to end it.
only_display_left() {
  echo "run-panel: the kept panel on $1 has ended (Exit or Esc); only its display is left." \
    "End it with scripts/run-panel.sh --end" >&2
}

case "$mode" in
  --screenshot)
    read -r DISPLAY _ kept_exe < <(kept_display) ||
      { echo "run-panel: no kept panel runs (start one with scripts/run-panel.sh --keep)" >&2; exit 1; }
    export DISPLAY
    panel_runs "$kept_exe" || { only_display_left "$DISPLAY"; exit 1; }
    screenshot
    exit 0 ;;
  --end)
    if read -r name pid kept_exe < <(kept_display); then
      said="The panel, its board and the display $name ended."
      panel_runs "$kept_exe" || said="The display $name ended (its panel had ended already)."
      wineserver -k 2>/dev/null || true
      kill "$pid"
      for _ in $(seq 100); do runs "$pid" || break; sleep 0.05; done
      rm -f "$keepfile"
      echo "$said"
    else
      rm -f "$keepfile"
      echo "run-panel: no kept panel runs" >&2
      exit 1
    fi
    exit 0 ;;
  *)
    # One panel per prefix: a second would find the kept one's start guard and end at once, and
    # this script's cleanup would end the kept one with it.
    if read -r name _ kept_exe < <(kept_display); then
      if panel_runs "$kept_exe"; then
        echo "run-panel: a kept panel runs already on $name (see it: scripts/run-panel.sh" \
          "--screenshot; end it: scripts/run-panel.sh --end)" >&2
      else
        only_display_left "$name"
      fi
      exit 1
    fi ;;
esac

scripts/setup.sh
cmake --preset windows >/dev/null
# The board, its tool and the probe; the panel too unless another exe was named.
targets=(quorbel_standin boardctl probe)
[ "$exe" != "$QUORBEL_BUILD/app/quorbel.exe" ] || targets+=(quorbel)
cmake --build --preset windows --parallel "$(nproc)" --target "${targets[@]}"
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
  exec wine "$exe"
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
  setsid wine "$exe" </dev/null >/dev/null 2>"$QUORBEL_ROOT/build/run/panel.log" &
else
  wine "$exe" 2>"$QUORBEL_ROOT/build/run/panel.log" &
fi
panel=$!
started=("$panel" "${started[@]}")
wine "$QUORBEL_BUILD/tools/probe.exe" wait 20000 >/dev/null
serial=$(wine "$QUORBEL_BUILD/standin/boardctl/boardctl.exe" status | tr -d '\r' | sed -n 's/^serial=//p')
# The status line as the panel words it.
prefix=$(wine "$QUORBEL_BUILD/tools/probe.exe" texts | tr -d '\r' | sed -n 's/^serial_prefix=//p')
wine "$QUORBEL_BUILD/tools/probe.exe" wait-text 100 "$prefix$serial" 5000 ||
  echo "run-panel: the first poll did not show the board's serial number" >&2

screenshot
if [ "$mode" = --keep ]; then
  echo "$DISPLAY $xvfb $exe" >"$keepfile"
  started=()
  trap - EXIT
  echo "The panel runs on the private display $DISPLAY (Xvfb, pid $xvfb) against the stand-in"
  echo "board in $WINEPREFIX; the panel is $exe."
  echo "  drive the board:  scripts/boardctl.sh log   (and the other boardctl.sh commands)"
  echo "  see it:           scripts/run-panel.sh --screenshot   (saves $shot)"
  echo "  or any X client:  DISPLAY=$DISPLAY xwininfo -root -tree"
  echo "  end it:           scripts/run-panel.sh --end"
  exit 0
fi
echo "The board's packet log:"
wine "$QUORBEL_BUILD/standin/boardctl/boardctl.exe" log | tr -d '\r'
