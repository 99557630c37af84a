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
  # The emulated-link tests time replies in milliseconds; on a machine
  # loaded far beyond its cores one can miss its window, so a failed test
  # runs again (at most twice more) before it counts as failed.
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure \
    --parallel "$(nproc)" --timeout 600 --repeat until-pass:3 || status=1
done
exit $status
