#!/usr/bin/env bash
# A long random-input exploration of the display:
#
#   tools/explore.sh EVENTS [SEED]
#
# For each edition (DDU_EDITIONS, default "STANDARD VQ") builds the explorer
# in the one tree of both programs (build/both, the program
# tests/shell/<edition>/test_explorer) and runs EVENTS events, a quarter in each of
# four runs side by side: cab role DDU1 and DDU2, each with live vehicle data
# and with none. The runs take the seeds SEED, SEED+1, SEED+2 and SEED+3;
# without SEED one is drawn and printed. With DDU_SANITIZERS set (e.g.
# address,undefined) the sanitizer build (build/both-<sanitizers>) is used
# and any sanitizer report ends its run. Each run's log (every event, then
# the verdict) goes to <build>/explore/<edition>/; a failed or crashed run prints its findings, its last
# events and the commands that replay it. The exit status is 0 only when
# every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

events="${1:?usage: tools/explore.sh EVENTS [SEED]}"
seed="${2:-$(( (RANDOM << 15) | RANDOM ))}"
case "$events$seed" in *[!0-9]*) echo "EVENTS and SEED are numbers" >&2; exit 2 ;; esac
editions="${DDU_EDITIONS:-STANDARD VQ}"
jobs="${DDU_BUILD_JOBS:-4}"
per_run=$(( (events + 3) / 4 ))
export QT_QPA_PLATFORM=offscreen
# A long run is one test function: lift the test library's 5-minute bound.
export QTEST_FUNCTION_TIMEOUT=86400000
if [ -n "${DDU_SANITIZERS:-}" ]; then
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
fi
echo "exploring: $events events per edition, seed $seed"

dir="build/both"
args=(-G Ninja -DDDU_EDITION=BOTH)
if [ -n "${DDU_SANITIZERS:-}" ]; then
  dir="$dir-$(echo "$DDU_SANITIZERS" | tr ',' '-')"
  args+=(-DDDU_SANITIZERS="$DDU_SANITIZERS" -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$dir" "${args[@]}" >/dev/null

status=0
for edition in $editions; do
  name="$(echo "$edition" | tr 'A-Z' 'a-z')"
  case "$name" in standard|vq) ;; *) echo "DDU_EDITIONS holds STANDARD and VQ" >&2; exit 2 ;; esac
  cmake --build "$dir" --parallel "$jobs" --target "test_explorer.$name" >/dev/null
  program="$PWD/$dir/tests/shell/$name/test_explorer"
  logs="$dir/explore/$name"
  mkdir -p "$logs"
  root="$(mktemp -d)"

  runs=()
  pids=()
  k=0
  started=$(date +%s)
  for cab in 1 2; do
    for bus in live none; do
      run_seed=$(( seed + k ))
      k=$(( k + 1 ))
      log="$logs/explore-$run_seed-cab$cab-$bus.log"
      mkdir -p "$root/$k"
      DDU_ROOT="$root/$k" DDU_EXPLORE_SEED=$run_seed DDU_EXPLORE_EVENTS=$per_run DDU_EXPLORE_CAB=$cab \
        DDU_EXPLORE_BUS=$bus "$program" explore >"$log" 2>&1 &
      pids+=($!)
      runs+=("$run_seed $cab $bus $log")
    done
  done

  for i in "${!pids[@]}"; do
    read -r run_seed cab bus log <<<"${runs[$i]}"
    rc=0
    wait "${pids[$i]}" || rc=$?
    replay="DDU_EXPLORE_SEED=$run_seed DDU_EXPLORE_EVENTS=$per_run DDU_EXPLORE_CAB=$cab DDU_EXPLORE_BUS=$bus QT_QPA_PLATFORM=offscreen $program explore"
    if [ "$rc" -eq 0 ] && grep -q '^explore: passed' "$log"; then
      echo "$edition cab $cab bus $bus seed $run_seed: $(grep '^explore: passed' "$log")"
      continue
    fi
    status=1
    if [ "$rc" -gt 128 ]; then how="crashed (signal $(( rc - 128 )))"; else how="failed (exit $rc)"; fi
    echo "$edition cab $cab bus $bus seed $run_seed: $how"
    grep -E '^(finding:|explore:)|Received signal|timed out|ERROR: AddressSanitizer|runtime error' "$log" | head -20 | sed 's/^/  /' || true
    echo "  last events:"
    grep '^event ' "$log" | tail -25 | sed 's/^/    /' || true
    echo "  all events: $log"
    echo "  replay: $replay"
    echo "      or: DDU_EXPLORE_REPLAY=$log DDU_EXPLORE_CAB=$cab DDU_EXPLORE_BUS=$bus QT_QPA_PLATFORM=offscreen $program explore"
  done
  echo "$edition: $events events in $(( $(date +%s) - started )) s"
  rm -rf "$root"
done
exit $status
