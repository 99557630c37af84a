#!/usr/bin/env bash
# Configures and builds: tools/build.sh STANDARD|VQ|BOTH [extra cmake args]
# The build goes to build/standard, build/vq or build/both, the last one tree
# with both programs and every edition-independent object compiled once
# (build/<edition>-<sanitizers> when DDU_SANITIZERS is set, e.g.
# DDU_SANITIZERS=address,undefined). DDU_BUILD_TARGETS (names separated by
# spaces, e.g. "ZELK_DDU ddu_sample_tree") builds only those targets and
# what they need; unset, everything is built, the test programs included.
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"; shift || true
dir="build/$(echo "$edition" | tr 'A-Z' 'a-z')"
# The tests' limits stretch as their waits do, by the load they are run
# under (DDU_TEST_TIME_SCALE, tests/support/test_time.h; cmake/ddu.cmake).
args=(-G Ninja -DDDU_EDITION="$edition" -DDDU_TEST_LOAD_SCALE="${DDU_TEST_TIME_SCALE:-1}")
if [ -n "${DDU_SANITIZERS:-}" ]; then
  dir="$dir-$(echo "$DDU_SANITIZERS" | tr ',' '-')"
  args+=(-DDDU_SANITIZERS="$DDU_SANITIZERS" -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$dir" "${args[@]}" "$@" >&2
targets=()
for target in ${DDU_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}" >&2
echo "$dir"
