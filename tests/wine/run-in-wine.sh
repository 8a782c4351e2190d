#!/usr/bin/env bash
# Runs one Windows program under Wine in the given private prefix, quietly, and passes its exit
# code on. The prefix must exist (the wine_prefix test fixture makes it).
set -u
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
