#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private virtual X display of its own, which ends with it.
set -u
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  sleep 0.05
done
number=$(head -n1 "$number_file")
rm -f "$number_file"
if [ -z "$number" ]; then
  echo "run-on-display: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
DISPLAY=:$number "$@"
status=$?
kill "$xvfb"
wait "$xvfb" 2>/dev/null
exit $status
