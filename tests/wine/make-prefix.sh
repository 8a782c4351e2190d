#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix at the given path, unless one is already there, and waits until
# its server and boot processes have ended, so that the prefix can be used or copied at once.
set -eu
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ -f "$prefix/system.reg" ] && [ -f "$prefix/.quorbel-ready" ]; then
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
wineboot -i >/dev/null 2>&1
wineserver -w
touch "$prefix/.quorbel-ready"
