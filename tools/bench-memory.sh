#!/usr/bin/env bash
# Resident memory of the display after a while of running against the
# emulated vehicle: builds (or takes) a build, writes a sample tree, starts
# the controller emulator with the scripted vehicle and runs the program on
# the offscreen platform, then reads VmRSS (and VmHWM, the peak) from /proc.
#
#   tools/bench-memory.sh [BUILD_DIR] [SECONDS]
#
# Without BUILD_DIR the standard edition is built with tools/build.sh.
# SECONDS defaults to 60. The target is below 80 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-}"
seconds="${2:-60}"
if [ -z "$dir" ]; then
  dir=$(tools/build.sh STANDARD | tail -n 1)
fi
program="$dir/src/ZELK_DDU"
emulator="$dir/tools/mvb_emulator/ddu_mvb_emulator"
for f in "$program" "$emulator" "$dir/tools/sample_tree/ddu_sample_tree"; do
  [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$dir/tools/sample_tree/ddu_sample_tree" "$work/tree" --cab 1 >/dev/null 2>&1
export DDU_ROOT="$work/tree"

"$emulator" --vehicle --print-path >"$work/link" 2>"$work/emulator.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/link" ] && break; sleep 0.1; done
[ -s "$work/link" ] || { echo "the emulator did not start" >&2; exit 1; }
DDU_MVB_TTY=$(head -n 1 "$work/link"); export DDU_MVB_TTY

QT_QPA_PLATFORM=offscreen "$program" >"$work/display.log" 2>&1 &
display=$!
pids+=("$display")
sleep "$seconds"
if ! kill -0 "$display" 2>/dev/null; then
  echo "the display ended early; its log:" >&2
  tail -n 20 "$work/display.log" >&2
  exit 1
fi
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$display/status")
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$display/status")
awk -v s="$seconds" -v r="$rss" -v h="$hwm" 'BEGIN {
  printf "ZELK_DDU after %s s against the emulated vehicle: VmRSS %.1f MB, peak %.1f MB (target < 80 MB)\n", s, r / 1024, h / 1024 }'
