#!/usr/bin/env bash
# The PC run command: installs what is missing, builds the chosen edition,
# writes a sample file tree, starts the controller emulator with the scripted
# vehicle and starts the display against it.
#
#   tools/run-display.sh [STANDARD|VQ]
#
# Environment: DDU_RUN_TREE (sample tree folder, default ./run-tree),
# DDU_RUN_SECONDS (stop after so many seconds; default: run until closed).
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"
tools/setup.sh
dir=$(tools/build.sh "$edition" | tail -n 1)
program="ZELK_DDU"; [ "$edition" = "VQ" ] && program="ZELK_DDU_58VQ"

tree="${DDU_RUN_TREE:-$PWD/run-tree}"
"$dir/tools/sample_tree/ddu_sample_tree" "$tree" --cab 1
export DDU_ROOT="$tree"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The emulated vehicle: the emulator prints the pseudo-terminal the display
# opens as its MVB serial link.
emulator="$dir/tools/mvb_emulator/ddu_mvb_emulator"
if [ -x "$emulator" ]; then
  link_file="$tree/emulator.path"
  : >"$link_file"
  "$emulator" --vehicle --print-path >"$link_file" 2>"$tree/emulator.log" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$link_file" ] && break; sleep 0.1; done
  DDU_MVB_TTY=$(head -n 1 "$link_file")
  if [ -z "$DDU_MVB_TTY" ]; then
    echo "The controller emulator did not start (see $tree/emulator.log)." >&2
    exit 1
  fi
  export DDU_MVB_TTY
  echo "Emulated vehicle on $DDU_MVB_TTY (log: $tree/emulator.log)"
else
  echo "No controller emulator built: the display runs without a bus."
fi

run=("$dir/src/$program")
[ -n "${DDU_RUN_SECONDS:-}" ] && run=(timeout "$DDU_RUN_SECONDS" "${run[@]}")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting $program in a window (file tree: $tree)"
  "${run[@]}" || true
elif command -v xvfb-run >/dev/null; then
  echo "No display here: starting $program headless under Xvfb (file tree: $tree)"
  xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}" || true
else
  echo "No display here: starting $program on the offscreen platform (file tree: $tree)"
  QT_QPA_PLATFORM=offscreen "${run[@]}" || true
fi
