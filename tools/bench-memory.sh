#!/usr/bin/env bash
# Resident memory of the display after a while of running against the
# emulated vehicle: builds (or takes) a build, writes a sample tree, starts
# the controller emulator with the scripted vehicle and runs the program on
# the offscreen platform, then reads VmRSS (and VmHWM, the peak) from /proc.
#
#   tools/bench-memory.sh [BUILD_DIR] [SECONDS]
#
# Without BUILD_DIR the standard edition is built with tools/build.sh.
# SECONDS defaults to 60. The target is below 80 MB. With
# DDU_SAMPLE_CATALOGUE=FILE the display runs with that VCU message
# catalogue; `bench_vcu_catalogue_memory --write-largest FILE` writes the
# largest one it accepts. With DDU_SAMPLE_IMAGES=DIR its PNG files replace
# the sample pictures of the same names.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-}"
seconds="${2:-60}"
if [ -z "$dir" ]; then
  dir=$(tools/build.sh STANDARD | tail -n 1)
fi
. tools/display-against-emulator.sh
start_display_against_emulator "$dir" --vehicle
sleep "$seconds"
require_display_running
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$display/status")
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$display/status")
awk -v s="$seconds" -v r="$rss" -v h="$hwm" 'BEGIN {
  printf "ZELK_DDU after %s s against the emulated vehicle: VmRSS %.1f MB, peak %.1f MB (target < 80 MB)\n", s, r / 1024, h / 1024 }'
