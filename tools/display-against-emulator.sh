# Sourced by the memory scripts: starts the controller emulator and the
# display on the offscreen platform against it, in a sample tree of a
# temporary folder that goes with everything started when the script exits.
#
#   start_display_against_emulator <build dir> <emulator arguments...>
#
# Sets `display` (the display's process id), `emulator` (the emulator's)
# and `work` (the folder, with display.log and emulator.log). The sample
# tree saves cab ${DDU_SAMPLE_CAB:-1}; DDU_SAMPLE_CATALOGUE names a file
# that replaces its VCU message catalogue; the PNG files of the folder
# DDU_SAMPLE_IMAGES replace its pictures of the same names (a screen-size
# tick.png, say).

start_display_against_emulator() {
  local dir="$1"; shift
  local program="$dir/src/ZELK_DDU"
  local emulator_program="$dir/tools/mvb_emulator/ddu_mvb_emulator"
  local f
  for f in "$program" "$emulator_program" "$dir/tools/sample_tree/ddu_sample_tree"; do
    [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
  done

  work=$(mktemp -d)
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT

  "$dir/tools/sample_tree/ddu_sample_tree" "$work/tree" --cab "${DDU_SAMPLE_CAB:-1}" >/dev/null 2>&1
  if [ -n "${DDU_SAMPLE_CATALOGUE:-}" ]; then
    cp "$DDU_SAMPLE_CATALOGUE" "$work/tree/home/qen/file/master/MessagesVCUB.xml"
  fi
  if [ -n "${DDU_SAMPLE_IMAGES:-}" ]; then
    cp "$DDU_SAMPLE_IMAGES"/*.png "$work/tree/home/qen/img/"
  fi
  export DDU_ROOT="$work/tree"

  "$emulator_program" --print-path "$@" >"$work/link" 2>"$work/emulator.log" &
  emulator=$!
  pids+=("$emulator")
  for _ in $(seq 50); do [ -s "$work/link" ] && break; sleep 0.1; done
  [ -s "$work/link" ] || { echo "the emulator did not start" >&2; exit 1; }
  DDU_MVB_TTY=$(head -n 1 "$work/link"); export DDU_MVB_TTY

  QT_QPA_PLATFORM=offscreen "$program" >"$work/display.log" 2>&1 &
  display=$!
  pids+=("$display")
}

# Fails the script when the display has ended, with the end of its log.
require_display_running() {
  if ! kill -0 "$display" 2>/dev/null; then
    echo "the display ended early; its log:" >&2
    tail -n 20 "$work/display.log" >&2
    exit 1
  fi
}
