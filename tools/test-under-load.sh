#!/usr/bin/env bash
# Runs the built suite of one edition several times in a row, each run with
# twice as many tests at once as the machine has cores and no second try for
# a failed test, and reports each run's result:
#
#   tools/test-under-load.sh [runs] [STANDARD|VQ]     (default 5 STANDARD)
#
# Builds the edition first (tools/build.sh). Exits 0 only when every run
# passed. Each run's ctest output goes to <build>/test-under-load/run-<n>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
edition="${2:-STANDARD}"
case "$runs" in
  ''|*[!0-9]*) echo "usage: $0 [runs] [STANDARD|VQ]" >&2; exit 2 ;;
esac
dir=$(tools/build.sh "$edition" | tail -n 1)
parallel=$((2 * $(nproc)))
logs="$dir/test-under-load"
mkdir -p "$logs"
failedRuns=0
for run in $(seq 1 "$runs"); do
  log="$logs/run-$run.log"
  start=$(date +%s)
  if QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure \
      --parallel "$parallel" --timeout 600 >"$log" 2>&1; then
    result=passed
  else
    result=FAILED
    failedRuns=$((failedRuns + 1))
  fi
  seconds=$(( $(date +%s) - start ))
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary")
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "run $run/$runs ($edition, --parallel $parallel): $result in ${seconds}s; $summary; load $load"
  if [ "$result" = FAILED ]; then
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)' "$log" | sed 's/^/    /' || true
  fi
done
echo "$edition: $((runs - failedRuns)) of $runs runs passed"
[ "$failedRuns" -eq 0 ]
