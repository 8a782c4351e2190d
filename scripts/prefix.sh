# Sourced by the run scripts: the project's own Wine prefix, where the stand-in board is installed.
QUORBEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QUORBEL_BUILD=$QUORBEL_ROOT/build/windows
export WINEPREFIX=${QUORBEL_PREFIX:-$QUORBEL_ROOT/build/run/prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
