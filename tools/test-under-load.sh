#!/usr/bin/env bash
# Runs the built suite of one edition, or of both editions at the same
# time, several times in a row, each suite with twice as many tests at once
# as the machine has cores and no second try for a failed test, and reports
# each run's result:
#
#   tools/test-under-load.sh [runs] [STANDARD|VQ|BOTH]     (default 5 STANDARD)
#
# BOTH runs the two editions' suites side by side in every run, so the
# machine carries twice the load; a run passes when both suites pass.
# Builds the edition(s) first (tools/build.sh). Exits 0 only when every run
# passed. Each suite's ctest output goes to <build>/test-under-load/run-<n>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
edition="${2:-STANDARD}"
case "$runs" in
  ''|*[!0-9]*) echo "usage: $0 [runs] [STANDARD|VQ|BOTH]" >&2; exit 2 ;;
esac
case "$edition" in
  STANDARD|VQ) editions=("$edition") ;;
  BOTH) editions=(STANDARD VQ) ;;
  *) echo "usage: $0 [runs] [STANDARD|VQ|BOTH]" >&2; exit 2 ;;
esac
dirs=()
for e in "${editions[@]}"; do
  dirs+=("$(tools/build.sh "$e" | tail -n 1)")
done
parallel=$((2 * $(nproc)))

# One suite in the background; its exit status lands in <log>.status.
start_suite() {
  local dir="$1" log="$2"
  ( if QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure \
        --parallel "$parallel" --timeout 600 >"$log" 2>&1; then
      echo passed >"$log.status"
    else
      echo FAILED >"$log.status"
    fi ) &
}

failedRuns=0
for run in $(seq 1 "$runs"); do
  start=$(date +%s)
  logs=()
  for i in "${!editions[@]}"; do
    mkdir -p "${dirs[$i]}/test-under-load"
    log="${dirs[$i]}/test-under-load/run-$run.log"
    rm -f "$log.status"
    logs+=("$log")
    start_suite "${dirs[$i]}" "$log"
  done
  # The load while the suites run, sampled every 10 s: the highest one-minute figure.
  peak=0
  while [ -n "$(jobs -r)" ]; do
    now=$(cut -d' ' -f1 /proc/loadavg)
    peak=$(awk -v a="$peak" -v b="$now" 'BEGIN { print (b > a) ? b : a }')
    sleep 10 & wait $! || true
  done
  wait || true
  seconds=$(( $(date +%s) - start ))
  runFailed=0
  for i in "${!editions[@]}"; do
    log="${logs[$i]}"
    result=$(cat "$log.status" 2>/dev/null || echo FAILED)
    summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary")
    echo "run $run/$runs (${editions[$i]}, --parallel $parallel): $result; $summary"
    if [ "$result" != passed ]; then
      runFailed=1
      grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)' "$log" | sed 's/^/    /' || true
    fi
  done
  echo "run $run/$runs: ${seconds}s, peak load $peak, now $(cut -d' ' -f1-3 /proc/loadavg)"
  failedRuns=$((failedRuns + runFailed))
done
echo "$edition: $((runs - failedRuns)) of $runs runs passed"
[ "$failedRuns" -eq 0 ]
