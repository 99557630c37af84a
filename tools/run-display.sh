#!/usr/bin/env bash
# The PC run command: installs what is missing, builds the chosen edition's
# program and the two tools the run uses (not the tests), writes a sample
# file tree, starts the controller emulator with the scripted
# vehicle and starts the display against it.
#
#   tools/run-display.sh [STANDARD|VQ]
#
# With a desktop the display opens in a window. Without one it is served over
# VNC at 1024 x 768 by TigerVNC's Xvnc on the loopback address only
# (tools/xvnc-display.sh), and the address to point a viewer at (through an
# ssh tunnel from another machine) is printed. Where Xvnc is missing, Qt's
# own vnc platform serves it, with a warning: that server listens on every
# interface and asks no password. Xvfb and then the offscreen platform stand
# in where neither is there.
#
# Environment: DDU_RUN_TREE (sample tree folder, default ./run-tree),
# DDU_RUN_BUILD_DIR (a build folder that already holds the program and the
# two tools, e.g. build/both: nothing is installed or built),
# DDU_RUN_SECONDS (stop after so many seconds; default: run until closed),
# DDU_VNC_PORT (VNC port without a desktop; default the first free one from
# 5901), DDU_VNC_PASSWORD_FILE (Xvnc: a password file made by vncpasswd,
# asked of the viewer), DDU_HEADLESS=xvnc|vnc|xvfb|offscreen (force one way
# without a desktop).
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"

pids=()
runtime_dir=""
display_pid=""
# The command returns once what it started has ended (the emulator removes
# its terminal's link as it stops).
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "$runtime_dir" ]; then rm -rf "$runtime_dir"; fi
}
trap cleanup EXIT
# Stopping this command (a signal to it, or Ctrl-C) stops the display in
# order first: a display in the foreground would outlive a signal to the
# command, still running after its emulator and runtime folder are gone.
stop_display() { [ -n "$display_pid" ] && kill -TERM "$display_pid" 2>/dev/null; }
trap stop_display TERM INT HUP
# Runs the display (the command given) and returns at its end, whatever it
# ended with.
run_display() {
  "$@" &
  display_pid=$!
  while :; do
    wait "$display_pid" || true
    # A trapped signal ends the wait early while the display still runs:
    # wait again for its own end.
    kill -0 "$display_pid" 2>/dev/null || break
  done
  display_pid=""
}

# Qt keeps its runtime files in XDG_RUNTIME_DIR and, when it is not set (a
# root login without a session), warns and makes a default folder that
# stays: the run gets a private folder of its own before anything of Qt
# runs, the build's tools and the sample tree's writer included.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/ddu-runtime.XXXXXX") # 0700, made afresh
  export XDG_RUNTIME_DIR="$runtime_dir"
fi

program="ZELK_DDU"; [ "$edition" = "VQ" ] && program="ZELK_DDU_58VQ"
dir="${DDU_RUN_BUILD_DIR:-}"
if [ -z "$dir" ]; then
  tools/setup.sh
  # Only what the run needs: the program, the sample tree's writer and the
  # controller emulator (tools/test.sh builds everything, the tests included).
  dir=$(DDU_BUILD_TARGETS="$program ddu_sample_tree ddu_mvb_emulator" tools/build.sh "$edition" | tail -n 1)
elif [ ! -x "$dir/src/$program" ] || [ ! -x "$dir/tools/sample_tree/ddu_sample_tree" ]; then
  echo "DDU_RUN_BUILD_DIR: $dir holds no built $program and sample tree writer." >&2
  exit 1
fi

tree="${DDU_RUN_TREE:-$PWD/run-tree}"
"$dir/tools/sample_tree/ddu_sample_tree" "$tree" --cab 1
export DDU_ROOT="$tree"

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

# True when something on this machine already accepts connections on port $1.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

vnc_plugin() {
  local plugins
  plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || true)
  [ -n "$plugins" ] && [ -f "$plugins/platforms/libqvnc.so" ]
}

headless="${DDU_HEADLESS:-}"
if [ -z "$headless" ]; then
  if command -v Xvnc >/dev/null; then headless=xvnc
  elif vnc_plugin; then headless=vnc
  elif command -v xvfb-run >/dev/null; then headless=xvfb
  else headless=offscreen
  fi
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting $program in a window (file tree: $tree)"
  run_display "${run[@]}"
elif [ "$headless" = "xvnc" ]; then
  echo "No display here: serving $program over VNC on this machine's loopback address (file tree: $tree)"
  run_display tools/xvnc-display.sh "${run[@]}"
elif [ "$headless" = "vnc" ]; then
  if [ -n "${DDU_VNC_PASSWORD_FILE:-}" ]; then
    echo "Qt's vnc platform cannot ask a password: install tigervnc-standalone-server (tools/setup.sh) for DDU_VNC_PASSWORD_FILE." >&2
    exit 1
  fi
  port="${DDU_VNC_PORT:-}"
  if [ -z "$port" ]; then
    port=5900
    while port_in_use "$port"; do port=$((port + 1)); done
  elif ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "DDU_VNC_PORT must be a port number, not '$port'." >&2
    exit 1
  elif port_in_use "$port"; then
    echo "Port $port is already in use; set DDU_VNC_PORT to a free one." >&2
    exit 1
  fi
  host=$(hostname -I 2>/dev/null | awk '{print $1}')
  echo "No display here: serving $program over VNC (file tree: $tree)"
  echo "VNC address: ${host:-127.0.0.1}:$port   (e.g. vncviewer ${host:-127.0.0.1}::$port; on this machine 127.0.0.1:$port)"
  echo "Warning: Qt's vnc platform listens on every interface and asks no password: any machine that"
  echo "reaches this port can see and use the display. Install tigervnc-standalone-server (tools/setup.sh)"
  echo "to serve it on the loopback address only."
  QT_QPA_PLATFORM="vnc:size=1024x768:port=$port" run_display "${run[@]}"
elif [ "$headless" = "xvfb" ] && command -v xvfb-run >/dev/null; then
  echo "No display here: starting $program headless under Xvfb (file tree: $tree)"
  run_display xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}"
else
  echo "No display here: starting $program on the offscreen platform (file tree: $tree)"
  QT_QPA_PLATFORM=offscreen run_display "${run[@]}"
fi
