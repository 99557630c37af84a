#!/usr/bin/env bash
# A long random-input exploration of the display:
#
#   tools/explore.sh EVENTS [SEED]
#
# For each edition (DDU_EDITIONS, default "STANDARD VQ") builds the explorer
# in the one tree of both programs (build/both, the program
# tests/shell/<edition>/test_explorer) and runs EVENTS events, a quarter in each of
# four runs: cab role DDU1 and DDU2, each with live vehicle data and with
# none, DDU_EXPLORE_JOBS of them side by side (default 4; 1 runs them one
# after the other). The runs take the seeds SEED, SEED+1, SEED+2 and SEED+3;
# without SEED one is drawn and printed. DDU_EXPLORE_UNSETTLED (percent,
# default the explorer's 15) is the share of events that do not wait for the
# loads and commands they start; 0 makes each run follow from its seed alone.
# With DDU_SANITIZERS set (e.g. address,undefined) the sanitizer build
# (build/both-<sanitizers>) is used and any sanitizer report ends its run.
# Each run is bounded in time (60 s and 50 ms an event, times
# DDU_TEST_TIME_SCALE, which is 3 under a sanitizer unless set): a run over
# its bound is stopped and fails as hung, with its seed. Each run's log
# (every event, then one line a page and the verdict) goes to
# <build>/explore/<edition>/; a failed, crashed or hung run prints its
# findings, its last events and the commands that replay it. Each edition
# ends with its events per page over the four runs ("page <number>:
# <events> (<percent>)"), its events by kind ("mix key: <events>
# (<percent>)": keys, clicks, touches, vehicle events, ...; "mix nowait" the
# share that did not wait), then the pages no run can reach, with the
# reason. The exit status is 0 only when every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

events="${1:?usage: tools/explore.sh EVENTS [SEED]}"
seed="${2:-$(( (RANDOM << 15) | RANDOM ))}"
case "$events$seed" in *[!0-9]*) echo "EVENTS and SEED are numbers" >&2; exit 2 ;; esac
editions="${DDU_EDITIONS:-STANDARD VQ}"
jobs="${DDU_BUILD_JOBS:-4}"
side_by_side="${DDU_EXPLORE_JOBS:-4}"
per_run=$(( (events + 3) / 4 ))
scale="${DDU_TEST_TIME_SCALE:-$([ -n "${DDU_SANITIZERS:-}" ] && echo 3 || echo 1)}"
case "$side_by_side$scale" in *[!0-9]*) echo "DDU_EXPLORE_JOBS and DDU_TEST_TIME_SCALE are numbers" >&2; exit 2 ;; esac
bound=$(( (60 + per_run / 20) * scale ))
export DDU_TEST_TIME_SCALE="$scale"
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
  k=0
  for cab in 1 2; do
    for bus in live none; do
      runs+=("$(( seed + k )) $cab $bus $logs/explore-$(( seed + k ))-cab$cab-$bus.log")
      k=$(( k + 1 ))
    done
  done

  started=$(date +%s)
  for (( first = 0; first < ${#runs[@]}; first += side_by_side )); do
    pids=()
    for (( i = first; i < first + side_by_side && i < ${#runs[@]}; i++ )); do
      read -r run_seed cab bus log <<<"${runs[$i]}"
      mkdir -p "$root/$i"
      DDU_ROOT="$root/$i" DDU_EXPLORE_SEED=$run_seed DDU_EXPLORE_EVENTS=$per_run DDU_EXPLORE_CAB=$cab \
        DDU_EXPLORE_BUS=$bus timeout --kill-after=30 "$bound" "$program" explore >"$log" 2>&1 &
      pids+=($!)
    done
    for j in "${!pids[@]}"; do
      read -r run_seed cab bus log <<<"${runs[$(( first + j ))]}"
      rc=0
      wait "${pids[$j]}" || rc=$?
      replay="DDU_EXPLORE_SEED=$run_seed DDU_EXPLORE_EVENTS=$per_run DDU_EXPLORE_CAB=$cab DDU_EXPLORE_BUS=$bus QT_QPA_PLATFORM=offscreen $program explore"
      if [ "$rc" -eq 0 ] && grep -q '^explore: passed' "$log"; then
        echo "$edition cab $cab bus $bus seed $run_seed: $(grep '^explore: passed' "$log")"
        continue
      fi
      status=1
      if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then how="hung (still running after $bound s, stopped)"
      elif [ "$rc" -gt 128 ]; then how="crashed (signal $(( rc - 128 )))"
      else how="failed (exit $rc)"; fi
      echo "$edition cab $cab bus $bus seed $run_seed: $how"
      grep -E '^(finding:|explore:)|Received signal|timed out|ERROR: AddressSanitizer|runtime error' "$log" | head -20 | sed 's/^/  /' || true
      echo "  last events:"
      grep '^event ' "$log" | tail -25 | sed 's/^/    /' || true
      echo "  all events: $log"
      echo "  replay: $replay"
      echo "      or: DDU_EXPLORE_REPLAY=$log DDU_EXPLORE_CAB=$cab DDU_EXPLORE_BUS=$bus QT_QPA_PLATFORM=offscreen $program explore"
    done
  done
  # The events per page over the edition's runs.
  for run in "${runs[@]}"; do
    read -r _ _ _ log <<<"$run"
    grep -E '^page [0-9]+: [0-9]+$' "$log" || true
  done | awk '{ n[$2 + 0] += $3; total += $3 }
    END { for (p in n) printf "page %d: %d (%.1f %%)\n", p, n[p], 100 * n[p] / total }' | sort -k2,2n | sed "s/^/$edition /"
  # The events by kind over the edition's runs, beside the pages: "nowait"
  # counts the events of any kind that did not wait, a share of them all.
  for run in "${runs[@]}"; do
    read -r _ _ _ log <<<"$run"
    grep -E '^mix [a-z]+: [0-9]+$' "$log" || true
  done | awk '{ kind = substr($2, 1, length($2) - 1); n[kind] += $3; if (kind != "nowait") total += $3 }
    END { for (k in n) printf "mix %s: %d (%.1f %%)\n", k, n[k], total ? 100 * n[k] / total : 0 }' | sort -k3,3nr | sed "s/^/$edition /"
  # The pages no run can reach, with the reason.
  for run in "${runs[@]}"; do
    read -r _ _ _ log <<<"$run"
    grep -E '^page [0-9]+: out of reach' "$log" || true
  done | sort -u | sed "s/^/$edition /"
  echo "$edition: $events events in $(( $(date +%s) - started )) s"
  rm -rf "$root"
done
exit $status
