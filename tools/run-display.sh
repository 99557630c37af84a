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
# DDU_RUN_SECONDS (stop after so many seconds; default: run until closed),
# DDU_VNC_PORT (VNC port without a desktop; default the first free one from
# 5901), DDU_VNC_PASSWORD_FILE (Xvnc: a password file made by vncpasswd,
# asked of the viewer), DDU_HEADLESS=xvnc|vnc|xvfb|offscreen (force one way
# without a desktop).
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"
tools/setup.sh
program="ZELK_DDU"; [ "$edition" = "VQ" ] && program="ZELK_DDU_58VQ"
# Only what the run needs: the program, the sample tree's writer and the
# controller emulator (tools/test.sh builds everything, the tests included).
dir=$(DDU_BUILD_TARGETS="$program ddu_sample_tree ddu_mvb_emulator" tools/build.sh "$edition" | tail -n 1)

tree="${DDU_RUN_TREE:-$PWD/run-tree}"
"$dir/tools/sample_tree/ddu_sample_tree" "$tree" --cab 1
export DDU_ROOT="$tree"

pids=()
runtime_dir=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$runtime_dir" ]; then rm -rf "$runtime_dir"; fi
}
trap cleanup EXIT

# Qt keeps its runtime files in XDG_RUNTIME_DIR and warns when it is not set
# (a root login without a session): the run gets a private folder of its own.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/ddu-runtime.XXXXXX") # 0700, made afresh
  export XDG_RUNTIME_DIR="$runtime_dir"
fi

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
  "${run[@]}" || true
elif [ "$headless" = "xvnc" ]; then
  echo "No display here: serving $program over VNC on this machine's loopback address (file tree: $tree)"
  tools/xvnc-display.sh "${run[@]}" || true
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
  QT_QPA_PLATFORM="vnc:size=1024x768:port=$port" "${run[@]}" || true
elif [ "$headless" = "xvfb" ] && command -v xvfb-run >/dev/null; then
  echo "No display here: starting $program headless under Xvfb (file tree: $tree)"
  xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}" || true
else
  echo "No display here: starting $program on the offscreen platform (file tree: $tree)"
  QT_QPA_PLATFORM=offscreen "${run[@]}" || true
fi
