#!/usr/bin/env bash
# Builds and runs the benchmarks of one edition, each between two lines with
# the machine's load average, so a figure taken under load can be told from
# one taken on a quiet machine:
#
#   tools/run-benchmarks.sh [STANDARD|VQ] [bench_name [arguments]]...
#
# Without names every benchmark is built and run. A name may be followed by
# its arguments (the words after it that do not start with "bench_"), e.g.
# `tools/run-benchmarks.sh STANDARD bench_bus_cycle 2000 bench_mvb_link`.
# Only the named targets are built (CMAKE_BUILD_PARALLEL_LEVEL jobs, 4 by
# default: the machine may be shared).
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"; shift || true
dir="build/$(echo "$edition" | tr 'A-Z' 'a-z')"
cmake -S . -B "$dir" -G Ninja -DDDU_EDITION="$edition" >/dev/null

# The runs asked for: one entry a benchmark, its arguments after it.
names=()
runs=()
for word in "$@"; do
  if [[ "$word" == bench_* ]]; then
    names+=("$word")
    runs+=("$word")
  elif [ ${#runs[@]} -gt 0 ]; then
    runs[${#runs[@]}-1]+=" $word"
  else
    echo "usage: tools/run-benchmarks.sh [STANDARD|VQ] [bench_name [arguments]]..." >&2
    exit 2
  fi
done
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
if [ ${#names[@]} -eq 0 ]; then
  cmake --build "$dir" --parallel "$jobs" --target benchmarks >&2
  shopt -s nullglob
  for bench in "$dir"/bench/*; do
    [ -x "$bench" ] && runs+=("$(basename "$bench")")
  done
else
  cmake --build "$dir" --parallel "$jobs" --target "${names[@]}" >&2
fi

load() { cut -d ' ' -f 1-3 /proc/loadavg; }
for run in "${runs[@]}"; do
  read -r -a command <<<"$run"
  echo "== ${command[*]} (load average before: $(load))"
  QT_QPA_PLATFORM=offscreen "$dir/bench/${command[0]}" "${command[@]:1}" || echo "(exit status $?)"
  echo "== load average after: $(load)"
done
