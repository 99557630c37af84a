#!/usr/bin/env bash
# Builds and runs every benchmark of one edition: tools/run-benchmarks.sh [STANDARD|VQ]
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"
dir=$(tools/build.sh "$edition" | tail -n 1)
cmake --build "$dir" --target benchmarks >&2
shopt -s nullglob
for bench in "$dir"/bench/*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  QT_QPA_PLATFORM=offscreen "$bench"
done
