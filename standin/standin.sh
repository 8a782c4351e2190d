#!/usr/bin/env bash
# Installs and runs the stand-in board driver (quorbel_standin.sys) in a Wine prefix.
#
#   standin.sh prefix    PREFIX                     create PREFIX if it does not exist yet;
#                                                   either way it reports Windows 10
#   standin.sh install   PREFIX SYS_FILE [--demand] copy the driver in and register the service
#   standin.sh start     PREFIX
#   standin.sh stop      PREFIX
#   standin.sh restart   PREFIX
#   standin.sh status    PREFIX                     exit 0 running, 3 stopped, 4 not installed
#   standin.sh uninstall PREFIX
#
# The service is QuorbelStandin, a kernel driver hosted by winedevice.exe. By default it is
# registered auto-start (Start=2): services.exe loads it whenever the prefix's wine server
# starts, before the first program runs, so the panel finds the board without any extra step.
# --demand registers it demand-start (Start=3): it then runs only after `start`.
#
# The driver's state (packet log, serial, plug and fail settings) lives in memory and goes
# with the wine server. Debian's wine ends the server about 2 s after the last wine program
# of the prefix exits; run `wineserver -p` first to keep it (and the board's state) across
# separate commands, and `wineserver -k` to end it.
#
# Exit codes: 0 done, 1 failed, 2 bad arguments. Every command is safe to repeat.
set -euo pipefail

readonly service=QuorbelStandin
readonly sys_name=quorbel_standin.sys
readonly image_path='C:\windows\system32\drivers\quorbel_standin.sys'
readonly service_key='HKLM\System\CurrentControlSet\Services\QuorbelStandin'
wine=${WINE:-wine}
wineserver=${WINESERVER:-wineserver}

usage() {
  sed -n '2,11s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

die() {
  echo "standin.sh: $*" >&2
  exit 1
}

note() { echo "standin.sh: $*" >&2; }

# Sets WINEPREFIX (absolute) and WINEDEBUG for every wine command that follows.
use_prefix() {
  [ -n "${1:-}" ] || usage
  local dir=$1
  case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
  export WINEPREFIX=${dir%/}
  export WINEDEBUG=-all
}

require_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows/system32" ] ||
    die "$WINEPREFIX is not a wine prefix (create it with: standin.sh prefix $WINEPREFIX)"
}

# True while a wine server runs for the prefix. The server's working directory is
# <tmp>/<name in $WINEPREFIX/wineserver>/server-<dev>-<inode of the prefix>.
server_running() {
  [ -r "$WINEPREFIX/wineserver" ] || return 1
  local tag want pid cwd
  tag=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 1
  want="/$tag/$(stat -c 'server-%D' "$WINEPREFIX")-$(printf '%x' "$(stat -c %i "$WINEPREFIX")")"
  for pid in $(pgrep -x 'wineserver(64)?' || true); do
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || continue
    case $cwd in *"$want") return 0 ;; esac
  done
  return 1
}

# Prints the service state number (1 stopped, 4 running, ...) or nothing when not registered.
service_state() {
  local out
  out=$("$wine" sc query "$service" 2>/dev/null) || return 0
  sed -n 's/^ *STATE *: *\([0-9]*\).*/\1/p' <<<"$out" | tr -d '\r'
}

# Prints the registered start type (2 auto, 3 demand) or nothing.
service_start_type() {
  local out
  out=$("$wine" reg query "$service_key" /v Start 2>/dev/null) || return 0
  sed -n 's/.*REG_DWORD *0x\([0-9a-fA-F]*\).*/\1/p' <<<"$out" | tr -d '\r' | head -n 1
}

# Registration as saved on disk; only meaningful while no server runs (the file lags).
registered_on_disk() {
  grep -q '^\[System\\\\CurrentControlSet\\\\Services\\\\QuorbelStandin\]' \
    "$WINEPREFIX/system.reg"
}

# The oldest Windows the panel is made for; a fresh Wine 8 prefix reports Windows 7.
readonly windows_version=win10

cmd_prefix() {
  use_prefix "$@"
  if [ -f "$WINEPREFIX/system.reg" ]; then
    local had_server=no said="prefix $WINEPREFIX exists"
    server_running && had_server=yes
    if [ "$("$wine" winecfg /v 2>/dev/null | tr -d '\r')" != "$windows_version" ]; then
      "$wine" winecfg /v "$windows_version" >/dev/null 2>&1 ||
        die "winecfg could not set $windows_version in $WINEPREFIX"
      said="$said, set to $windows_version"
    fi
    # Leaves no server behind that was not running before.
    [ "$had_server" = yes ] || "$wineserver" -w 2>/dev/null || true
    echo "$said"
    return 0
  fi
  server_running && die "a wine server already runs for $WINEPREFIX but it has no system.reg"
  mkdir -p "$WINEPREFIX"
  # wineboot's own services restart while it sets the prefix up; a service registered before
  # they settle can be lost to the running services.exe, so wait for the server to exit.
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >/dev/null 2>&1 ||
    die "wineboot -i failed for $WINEPREFIX"
  "$wine" winecfg /v "$windows_version" >/dev/null 2>&1 ||
    die "winecfg could not set $windows_version in $WINEPREFIX"
  "$wineserver" -w
  require_prefix
  echo "prefix $WINEPREFIX created"
}

start_driver() {
  local out
  [ "$(service_state)" = 4 ] && return 0
  if out=$("$wine" net start "$service" 2>&1); then
    return 0
  fi
  # Already running (for example loaded at server start) is success too.
  [ "$(service_state)" = 4 ] && return 0
  die "could not start $service: $(tr -d '\r' <<<"$out" | tail -n 1)"
}

stop_driver() {
  local out
  [ "$(service_state)" = 1 ] && return 0
  if out=$("$wine" net stop "$service" 2>&1); then
    return 0
  fi
  [ "$(service_state)" = 1 ] && return 0
  die "could not stop $service: $(tr -d '\r' <<<"$out" | tail -n 1)"
}

cmd_install() {
  [ $# -ge 2 ] && [ $# -le 3 ] || usage
  use_prefix "$1"
  local sys=$2 start_type=2 start_word=auto
  if [ $# -eq 3 ]; then
    [ "$3" = --demand ] || usage
    start_type=3 start_word=demand
  fi
  require_prefix
  [ -f "$sys" ] || die "no such driver file: $sys"

  local drivers="$WINEPREFIX/drive_c/windows/system32/drivers"
  local target="$drivers/$sys_name" changed=no
  mkdir -p "$drivers"
  if ! cmp -s "$sys" "$target"; then
    # A new file under the old name: winedevice may still map the old one.
    cp "$sys" "$target.new.$$"
    mv -f "$target.new.$$" "$target"
    changed=yes
  fi

  local had_server=no
  server_running && had_server=yes
  local state registered
  state=$(service_state)
  registered=$([ -n "$state" ] && echo yes || echo no)

  if [ "$registered" = yes ] && [ "$(service_start_type)" != "$start_type" ]; then
    [ "$state" = 1 ] || stop_driver
    "$wine" sc delete "$service" >/dev/null 2>&1 || die "could not remove the old $service entry"
    registered=no
  fi
  if [ "$registered" = no ]; then
    "$wine" sc create "$service" type= kernel start= "$start_word" error= normal \
      binPath= "$image_path" >/dev/null 2>&1 || die "sc create $service failed"
    [ -n "$(service_state)" ] ||
      die "$service was written to the registry but the prefix's running services.exe did not" \
        "take it; end the server (WINEPREFIX=$WINEPREFIX wineserver -k) and install again"
    echo "installed $service ($start_word start) in $WINEPREFIX"
  else
    echo "$service already installed ($start_word start) in $WINEPREFIX"
  fi
  # A driver loaded from the old file keeps running it until restarted.
  if [ "$changed" = yes ] && [ "$(service_state)" = 4 ]; then
    stop_driver
    start_driver
    echo "restarted $service with the new $sys_name"
  fi
  [ "$had_server" = yes ] || "$wineserver" -w 2>/dev/null || true
}

require_installed() {
  [ -n "$(service_state)" ] ||
    die "$service is not installed in $WINEPREFIX (standin.sh install $WINEPREFIX SYS_FILE)"
}

warn_if_transient() {
  [ "$1" = yes ] && return 0
  note "no wine server was running for $WINEPREFIX: the driver's state goes when the server" \
    "ends, about 2 s after the last wine program (keep one with: wineserver -p)"
}

cmd_start() {
  [ $# -eq 1 ] || usage
  use_prefix "$1"
  require_prefix
  local had_server=no
  server_running && had_server=yes
  require_installed
  start_driver
  echo "$service running"
  warn_if_transient "$had_server"
}

cmd_stop() {
  [ $# -eq 1 ] || usage
  use_prefix "$1"
  require_prefix
  if ! server_running; then
    # No server, no winedevice: nothing is loaded. Starting wine here would load it first.
    echo "$service stopped (no wine server running for $WINEPREFIX)"
    return 0
  fi
  require_installed
  stop_driver
  echo "$service stopped"
}

cmd_restart() {
  [ $# -eq 1 ] || usage
  use_prefix "$1"
  require_prefix
  local had_server=no
  server_running && had_server=yes
  require_installed
  [ "$had_server" = no ] || stop_driver
  start_driver
  echo "$service running"
  warn_if_transient "$had_server"
}

cmd_status() {
  [ $# -eq 1 ] || usage
  use_prefix "$1"
  require_prefix
  local state start_type
  if ! server_running; then
    echo "server=stopped"
    if registered_on_disk; then
      echo "installed=yes"
      echo "driver=stopped"
      return 3
    fi
    echo "installed=no"
    return 4
  fi
  echo "server=running"
  state=$(service_state)
  if [ -z "$state" ]; then
    echo "installed=no"
    return 4
  fi
  start_type=$(service_start_type)
  echo "installed=yes"
  case $start_type in 2) echo "start=auto" ;; 3) echo "start=demand" ;; *) echo "start=$start_type" ;; esac
  if [ "$state" = 4 ]; then
    echo "driver=running"
    return 0
  fi
  echo "driver=stopped"
  return 3
}

cmd_uninstall() {
  [ $# -eq 1 ] || usage
  use_prefix "$1"
  require_prefix
  local had_server=no
  server_running && had_server=yes
  local state
  state=$(service_state)
  if [ -n "$state" ]; then
    [ "$state" = 1 ] || stop_driver
    "$wine" sc delete "$service" >/dev/null 2>&1 || die "sc delete $service failed"
  fi
  rm -f "$WINEPREFIX/drive_c/windows/system32/drivers/$sys_name"
  echo "$service removed from $WINEPREFIX"
  [ "$had_server" = yes ] || "$wineserver" -w 2>/dev/null || true
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
  prefix) [ $# -eq 1 ] || usage; cmd_prefix "$@" ;;
  install) cmd_install "$@" ;;
  start) cmd_start "$@" ;;
  stop) cmd_stop "$@" ;;
  restart) cmd_restart "$@" ;;
  status) cmd_status "$@" ;;
  uninstall) cmd_uninstall "$@" ;;
  -h | --help | help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "standin.sh: unknown command '$command'" >&2; usage ;;
esac
