#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, ASan, UBSan) and fuzzes them.
#
#   fuzz/run.sh TARGET|all [RUNS]   fuzz each target for RUNS inputs (default 10,000,000), starting
#                                   from its stored corpus; all runs the targets side by side
#   fuzz/run.sh merge TARGET|all    fold what the runs found into the stored corpus, minimized
#
# Environment: JOBS   fuzzing processes per target (default 1); they share the RUNS between them
#              FUZZ_FLAGS  further libFuzzer flags, e.g. FUZZ_FLAGS=-max_total_time=600
#
# Runs work in build/fuzz/work/TARGET (the growing corpus), write logs to build/fuzz/logs/TARGET
# and anything found to build/fuzz/findings/TARGET/; fuzz/corpus/ is changed only by merge.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

all_targets=(fuzz_leading_number fuzz_value_entry fuzz_device_module)
declare -A max_len=([fuzz_leading_number]=4096 [fuzz_value_entry]=512 [fuzz_device_module]=1024)
declare -A dict=([fuzz_leading_number]=fuzz/leading_number.dict)

usage() {
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

targets_of() {
  if [ "$1" = all ]; then
    echo "${all_targets[@]}"
  elif [ -n "${max_len[$1]:-}" ]; then
    echo "$1"
  else
    echo "fuzz/run.sh: no fuzz target $1 (known: ${all_targets[*]})" >&2
    exit 2
  fi
}

build() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --parallel "$(nproc)"
}

flags_of() {
  local target=$1
  echo "-max_len=${max_len[$target]}" ${dict[$target]:+"-dict=$root/${dict[$target]}"}
}

# One target: RUNS inputs over JOBS processes; prints executions, seconds and coverage.
fuzz_one() {
  local target=$1 runs=$2 jobs=$3
  local work=$root/build/fuzz/work/$target logs=$root/build/fuzz/logs/$target
  local findings=$root/build/fuzz/findings/$target
  mkdir -p "$work" "$logs" "$findings"
  rm -f "$logs"/*.log
  local exe=$root/build/fuzz/fuzz/$target
  local common=($(flags_of "$target") -artifact_prefix="$findings/" -print_final_stats=1
                ${FUZZ_FLAGS:-})
  local status=0 start=$SECONDS
  if [ "$jobs" -gt 1 ]; then
    (cd "$logs" && "$exe" "${common[@]}" -runs=$(((runs + jobs - 1) / jobs)) -jobs="$jobs" \
       -workers="$jobs" "$work" "$root/fuzz/corpus/$target" >/dev/null 2>&1) || status=$?
  else
    "$exe" "${common[@]}" -runs="$runs" "$work" "$root/fuzz/corpus/$target" \
      >"$logs/fuzz-0.log" 2>&1 || status=$?
  fi
  summarize "$target" "$logs" "$findings" "$status" $((SECONDS - start))
}

summarize() {
  # Executions add up over the processes; cov and ft are the highest any one process reached.
  local target=$1 logs=$2 findings=$3 status=$4 seconds=$5
  local executions=0 cov=0 ft=0
  for log in "$logs"/fuzz-*.log; do
    [ -f "$log" ] || continue
    local done_line last
    done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1 || true)
    if [ -n "$done_line" ]; then
      executions=$((executions + $(echo "$done_line" | awk '{print $2}')))
    fi
    last=$(grep -E 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    if [ -n "$last" ]; then
      local c f
      c=$(echo "$last" | sed -E 's/.*cov: ([0-9]+).*/\1/')
      f=$(echo "$last" | sed -E 's/.*ft: ([0-9]+).*/\1/')
      [ "$c" -gt "$cov" ] && cov=$c
      [ "$f" -gt "$ft" ] && ft=$f
    fi
  done
  local found
  found=$(find "$findings" -type f | wc -l)
  printf '%-20s executions %s  seconds %s  cov %s  ft %s  findings %s  (exit %s)\n' \
    "$target" "$executions" "$seconds" "$cov" "$ft" "$found" "$status"
  [ "$found" -eq 0 ] && [ "$status" -eq 0 ]
}

# Minimized into the stored corpus: the named seeds stay, the fuzzer's own inputs are chosen
# again from the stored ones and the work corpus, keeping only those that add coverage.
merge_one() {
  local target=$1
  local stored=$root/fuzz/corpus/$target work=$root/build/fuzz/work/$target
  local fresh
  fresh=$(mktemp -d)
  mkdir -p "$work"
  find "$stored" -maxdepth 1 -type f ! -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$fresh/" \;
  local seeds
  seeds=$(find "$fresh" -type f | wc -l)
  "$root/build/fuzz/fuzz/$target" $(flags_of "$target") -use_counters=0 -merge=1 \
    "$fresh" "$stored" "$work" >"$root/build/fuzz/logs/$target-merge.log" 2>&1
  find "$stored" -maxdepth 1 -type f -regex '.*/[0-9a-f]\{40\}' -delete
  cp -n "$fresh"/* "$stored/"
  rm -rf "$fresh"
  echo "$target: $(find "$stored" -type f | wc -l) inputs in fuzz/corpus/$target ($seeds named seeds)"
}

[ $# -ge 1 ] || usage
case "$1" in
  -h|--help) usage ;;
  merge)
    [ $# -eq 2 ] || usage
    build
    mkdir -p build/fuzz/logs
    for target in $(targets_of "$2"); do merge_one "$target"; done
    ;;
  *)
    targets=$(targets_of "$1")
    runs=${2:-10000000}
    jobs=${JOBS:-1}
    build
    pids=()
    for target in $targets; do
      fuzz_one "$target" "$runs" "$jobs" &
      pids+=($!)
    done
    failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    exit "$failed"
    ;;
esac
