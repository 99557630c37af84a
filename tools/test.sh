#!/usr/bin/env bash
# The project's test command: installs what is missing, builds both editions
# in one tree (build/both) and runs every test of each under the offscreen
# platform: the tests that depend on the edition once an edition, the others
# once (the same program would run twice). `ctest -L standard` or `-L vq` in
# that folder runs every test of one edition.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
dir=$(tools/build.sh BOTH | tail -n 1)
echo "== ctest: both editions ($dir)"
# Each test runs once: a test that passes only on a second try has found a
# fault (a wait on time instead of state, or a real race).
QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure \
  --parallel "$(nproc)" --timeout 600
