#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix at the given path, unless one is already there, and waits until
# its server and boot processes have ended, so that the prefix can be used or copied at once.
set -eu
. "$(dirname "$0")/../../scripts/fixed-layout.sh"
# Wine takes a prefix by its absolute path only.
prefix=$(realpath -m "$1")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ -f "$prefix/system.reg" ] && [ -f "$prefix/.quorbel-ready" ]; then
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
if ! log=$(wineboot -i 2>&1); then
  echo "make-prefix: wineboot could not make a prefix in $prefix:" >&2
  echo "$log" >&2
  exit 1
fi
wineserver -w
touch "$prefix/.quorbel-ready"
