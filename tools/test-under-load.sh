#!/usr/bin/env bash
# Runs the built suite of one edition, or of both editions at the same
# time, several times in a row, each edition with twice as many tests at
# once as the machine has cores and no second try for a failed test, and
# reports each run's result:
#
#   tools/test-under-load.sh [runs] [STANDARD|VQ|BOTH]     (default 5 STANDARD)
#
# Everything runs in the one tree that builds both programs (build/both,
# built first with tools/build.sh BOTH). STANDARD or VQ runs the entries of
# that edition (ctest -L standard|vq) at twice the cores. BOTH runs every
# entry of both editions side by side as one ctest run at four times the
# cores, so each edition's half runs at twice the cores and the machine
# carries twice the load. (Two ctest runs, one a label, would each run the
# edition-independent entries, which carry both labels, into the same
# DDU_ROOT folders at the same time; one run starts each entry once.)
# Every test's waits against hanging stretch by DDU_TEST_TIME_SCALE
# (tests/support/test_time.h), 4 unless the caller sets it: at this load a
# state comes several times later than on a quiet machine, while a bound
# that checks a promise of the program stays as it is. The tree is
# configured at the same scale (tools/build.sh), so every entry's ctest limit
# and the test library's limit for each function stretch by it too: a long
# table of program runs ends within its limit at any load its waits allow.
# A later tools/build.sh without DDU_TEST_TIME_SCALE configures them back.
# Exits 0 only when every run passed. Each run's ctest output goes to
# build/both/test-under-load/<edition>-run-<n>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
edition="${2:-STANDARD}"
case "$runs" in
  ''|*[!0-9]*) echo "usage: $0 [runs] [STANDARD|VQ|BOTH]" >&2; exit 2 ;;
esac
perEdition=$((2 * $(nproc)))
case "$edition" in
  STANDARD) select=(-L standard); parallel=$perEdition ;;
  VQ) select=(-L vq); parallel=$perEdition ;;
  BOTH) select=(); parallel=$((2 * perEdition)) ;;
  *) echo "usage: $0 [runs] [STANDARD|VQ|BOTH]" >&2; exit 2 ;;
esac
export DDU_TEST_TIME_SCALE="${DDU_TEST_TIME_SCALE:-4}"
# Configured at that scale: each entry's limit stretches as its waits do.
dir=$(tools/build.sh BOTH | tail -n 1)
logDir="$dir/test-under-load"
mkdir -p "$logDir"
name=$(echo "$edition" | tr 'A-Z' 'a-z')
failedRuns=0
for run in $(seq 1 "$runs"); do
  start=$(date +%s)
  log="$logDir/$name-run-$run.log"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" "${select[@]}" \
    --output-on-failure --parallel "$parallel" --timeout 600 >"$log" 2>&1 &
  suite=$!
  # The load while the suite runs, sampled every 10 s: the highest one-minute figure.
  peak=0
  while kill -0 "$suite" 2>/dev/null; do
    now=$(cut -d' ' -f1 /proc/loadavg)
    peak=$(awk -v a="$peak" -v b="$now" 'BEGIN { print (b > a) ? b : a }')
    sleep 10 & wait $! || true
  done
  result=passed
  wait "$suite" || result=FAILED
  seconds=$(( $(date +%s) - start ))
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary")
  echo "run $run/$runs ($edition, --parallel $parallel, time scale $DDU_TEST_TIME_SCALE): $result; $summary"
  if [ "$result" != passed ]; then
    failedRuns=$((failedRuns + 1))
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)' "$log" | sed 's/^/    /' || true
  fi
  echo "run $run/$runs: ${seconds}s, peak load $peak, now $(cut -d' ' -f1-3 /proc/loadavg)"
done
echo "$edition: $((runs - failedRuns)) of $runs runs passed"
[ "$failedRuns" -eq 0 ]
