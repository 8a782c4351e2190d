#!/usr/bin/env bash
# Keeps one wine server running for a prefix that several tests share, side by side and one
# after another:
#   prefix-server.sh start PREFIX   a server that stays until stopped
#   prefix-server.sh stop PREFIX    end it and everything it runs
# Debian's wine ends a prefix's server as soon as its last program ends. A program that starts
# while that server ends can fail without a word (exit status 1 and no output), or end before
# its main runs. With one server kept for the whole run no test starts a server or meets one
# on its way out.
set -u
. "$(dirname "$0")/../../scripts/fixed-layout.sh"
command=${1:-}
prefix=${2:-}
if [ -z "$prefix" ] || { [ "$command" != start ] && [ "$command" != stop ]; }; then
  echo "usage: prefix-server.sh start|stop PREFIX" >&2
  exit 2
fi
export WINEPREFIX=$prefix WINEDEBUG=-all
case $command in
  start)
    # A server left by an earlier step of the run (one that ends by itself) ends first.
    wineserver -w
    # Its messages through a file: the server it leaves running keeps its stderr open.
    said=$(mktemp)
    wineserver -p </dev/null >/dev/null 2>"$said"
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "prefix-server: wineserver -p for $prefix ended with status $status" \
        "(2: another server started for it meanwhile): $(cat "$said")" >&2
      rm -f "$said"
      exit 1
    fi
    rm -f "$said"
    # The first program of a server starts the prefix's own processes (services, the desktop),
    # which keep its standard handles for as long as the server runs: started here, they hold
    # /dev/null and not the output of the first test.
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "prefix-server: the prefix's first program (cmd /c exit 0) ended with status $status" >&2
      exit 1
    fi
    ;;
  stop)
    wineserver -k 2>/dev/null
    wineserver -w
    ;;
esac
