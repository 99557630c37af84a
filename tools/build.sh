#!/usr/bin/env bash
# Configures and builds: tools/build.sh STANDARD|VQ|BOTH [extra cmake args]
# The build goes to build/standard, build/vq or build/both, the last one tree
# with both programs and every edition-independent object compiled once
# (build/<edition>-<sanitizers> when DDU_SANITIZERS is set, e.g.
# DDU_SANITIZERS=address,undefined).
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"; shift || true
dir="build/$(echo "$edition" | tr 'A-Z' 'a-z')"
args=(-G Ninja -DDDU_EDITION="$edition")
if [ -n "${DDU_SANITIZERS:-}" ]; then
  dir="$dir-$(echo "$DDU_SANITIZERS" | tr ',' '-')"
  args+=(-DDDU_SANITIZERS="$DDU_SANITIZERS" -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$dir" "${args[@]}" "$@" >&2
cmake --build "$dir" --parallel "$(nproc)" >&2
echo "$dir"
