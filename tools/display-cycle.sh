#!/usr/bin/env bash
# The display's own live bus cycle, counted from the controller's side: runs
# ZELK_DDU on the offscreen platform against the emulated vehicle, with the
# replies paced at the wire's speed, and has the emulator count the
# display's cycles by its life sign (--count-cycles). Prints the exchanges,
# bytes, wire time and elapsed time of one cycle, and the load average
# before and after.
#
#   tools/display-cycle.sh [BUILD_DIR] [SECONDS] [CAB]
#
# Without BUILD_DIR the standard edition is built with tools/build.sh.
# SECONDS defaults to 60; CAB (1 or 2, the sample tree's saved cab, so the
# role DDU1 or DDU2) to 1.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-}"
seconds="${2:-60}"
export DDU_SAMPLE_CAB="${3:-1}"
if [ -z "$dir" ]; then
  dir=$(tools/build.sh STANDARD | tail -n 1)
fi
. tools/display-against-emulator.sh
echo "before: $(uptime)"
start_display_against_emulator "$dir" --vehicle --wire-time --count-cycles
sleep "$seconds"
require_display_running
# The emulator reports when it stops.
kill -TERM "$emulator"
wait "$emulator" || true
echo "after:  $(uptime)"
grep -E 'display cycles|frames' "$work/emulator.log" || { echo "no figures; the emulator's log:" >&2; cat "$work/emulator.log" >&2; exit 1; }
