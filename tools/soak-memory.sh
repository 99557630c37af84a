#!/usr/bin/env bash
# Resident memory of the display over a long run with random words on every
# port it reads: builds (or takes) a build, writes a sample tree, starts the
# controller emulator with --random and runs the program on the offscreen
# platform, sampling VmRSS every SAMPLE seconds. Prints the samples and the
# growth after the first minute (a least-squares slope over the samples from
# 60 s on), whose target is flat: under 1 kB/s.
#
#   tools/soak-memory.sh [BUILD_DIR] [SECONDS] [SEED]
#
# Without BUILD_DIR (or with "") the standard edition is built with
# tools/build.sh. SECONDS defaults to 600 (at least 120); SEED to a random one.
# DDU_SOAK_SAMPLE_SECONDS sets the sampling interval (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-}"
seconds="${2:-600}"
seed="${3:-}"
sample="${DDU_SOAK_SAMPLE_SECONDS:-10}"
if [ "$seconds" -lt 120 ]; then
  echo "a soak needs at least 120 s (the first minute is not counted)" >&2
  exit 2
fi
if [ -z "$dir" ]; then
  dir=$(tools/build.sh STANDARD | tail -n 1)
fi
. tools/display-against-emulator.sh
start_display_against_emulator "$dir" --random $seed
head -n 1 "$work/emulator.log" >&2 || true
start=$(date +%s)
: >"$work/samples"
while :; do
  sleep "$sample"
  require_display_running
  t=$(( $(date +%s) - start ))
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$display/status")
  echo "$t $rss" | tee -a "$work/samples" | awk '{ printf "%5d s  VmRSS %.1f MB\n", $1, $2 / 1024 }'
  [ "$t" -ge "$seconds" ] && break
done

awk -v s="$seconds" '
  $1 >= 60 { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2; if (!first) first = $2; last = $2 }
  END {
    slope = (n > 1) ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0
    printf "ZELK_DDU, %s s of random words on every port: VmRSS %.1f MB at 1 min, %.1f MB at the end; growth after the first minute %.2f kB/s (target: flat, under 1 kB/s)\n", s, first / 1024, last / 1024, slope
  }' "$work/samples"
