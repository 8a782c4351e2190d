#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix at the given path, unless one is already there, and waits until
# its server and boot processes have ended, so that the prefix can be used or copied at once.
# The prefix reports the oldest Windows the panel is made for (Windows 10; a fresh Wine 8 prefix
# says Windows 7), so that whatever Wine does by version is what the panel meets there.
set -eu
. "$(dirname "$0")/../../scripts/fixed-layout.sh"
# Wine takes a prefix by its absolute path only.
prefix=$(realpath -m "$1")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
windows_version=win10
ready=$prefix/.quorbel-ready
if [ -f "$prefix/system.reg" ] && [ "$(cat "$ready" 2>/dev/null)" = "$windows_version" ]; then
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
if ! log=$(wineboot -i 2>&1); then
  echo "make-prefix: wineboot could not make a prefix in $prefix:" >&2
  echo "$log" >&2
  exit 1
fi
if ! log=$(wine winecfg /v "$windows_version" 2>&1); then
  echo "make-prefix: winecfg could not set $windows_version in $prefix:" >&2
  echo "$log" >&2
  exit 1
fi
wineserver -w
echo "$windows_version" >"$ready"
