#!/usr/bin/env bash
# Runs one Windows program under Wine in the given private prefix, quietly, and passes its exit
# code on. The prefix must exist (the wine_prefix test fixture makes it). Its stdin is /dev/null:
# a program started with a terminal on a standard handle gets a console of Wine's on it, which
# a test has no use for. A failure says how it ended and whether the prefix's server ran, so
# that a program that never started is told from one that failed.
set -u
. "$(dirname "$0")/../../scripts/fixed-layout.sh"
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

server_state() {
  local tag dir pid
  tag=$(cat "$prefix/wineserver" 2>/dev/null) || { echo "no wine server was started for it"; return; }
  dir="/$tag/server-$(stat -c %D "$prefix")-$(printf '%x' "$(stat -c %i "$prefix")")"
  for pid in $(pgrep -x 'wineserver(64)?'); do
    case $(readlink "/proc/$pid/cwd" 2>/dev/null) in
      *"$dir") echo "its wine server runs (pid $pid)"; return ;;
    esac
  done
  echo "no wine server runs for it"
}

before=$(server_state)
started=$(date +%s.%N)
wine "$@" </dev/null
status=$?
if [ "$status" -ne 0 ]; then
  took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  echo "run-in-wine: wine $1 ended with status $status after $took s; before the start" \
    "of the prefix $prefix: $before; now: $(server_state)" >&2
fi
exit "$status"
