#!/usr/bin/env bash
# The project's test command: installs what is missing, builds both editions
# and runs every test of each under the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
status=0
for edition in STANDARD VQ; do
  dir=$(tools/build.sh "$edition" | tail -n 1)
  echo "== ctest: $edition edition ($dir)"
  # Each test runs once: a test that passes only on a second try has found
  # a fault (a wait on time instead of state, or a real race).
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure \
    --parallel "$(nproc)" --timeout 600 || status=1
done
exit $status
