#!/usr/bin/env bash
# Serves a program's window over VNC through TigerVNC's Xvnc (Debian
# tigervnc-standalone-server): an X server of its own at 1024 x 768 whose
# screen is the VNC framebuffer, the program on it through Qt's xcb
# platform. The VNC port listens on the loopback address 127.0.0.1 only
# (-interface; -localhost would open [::1] too, which the checks do not expect);
# from another machine a viewer reaches it through an ssh tunnel. The X
# server takes no TCP connections and only clients with its cookie.
#
#   tools/xvnc-display.sh PROGRAM [ARGUMENTS...]
#
# Prints "VNC address: 127.0.0.1:<port>" once the server listens, then runs
# the program until it ends (or this script is stopped, which stops it) and
# exits with its status. Exit status 3: no Xvnc here (the caller may fall
# back to another way).
#
# Environment: DDU_VNC_PORT (default 5900 + the X display number, the first
# free one from :1), DDU_VNC_PASSWORD_FILE (a password file made by
# vncpasswd: the viewer is asked that password; without it no password is
# asked, and every account of this machine can reach the port).
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: tools/xvnc-display.sh PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
if ! command -v Xvnc >/dev/null; then
  echo "No Xvnc here (Debian package tigervnc-standalone-server)." >&2
  exit 3
fi
for tool in xauth od; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (tools/setup.sh installs it)." >&2
    exit 1
  fi
done

# True when something on this machine already accepts connections on port $1.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

security=(-SecurityTypes None)
password_file="${DDU_VNC_PASSWORD_FILE:-}"
if [ -n "$password_file" ]; then
  if [ ! -f "$password_file" ] || [ ! -r "$password_file" ]; then
    echo "DDU_VNC_PASSWORD_FILE is no readable file: '$password_file' (make one with vncpasswd)." >&2
    exit 1
  fi
  if [ $(( 8#$(stat -L -c %a "$password_file") & 8#077 )) -ne 0 ]; then
    echo "Warning: the password file '$password_file' can be read by other accounts (chmod 600 it)." >&2
  fi
  security=(-SecurityTypes VncAuth -rfbauth "$password_file")
fi

port="${DDU_VNC_PORT:-}"
if [ -n "$port" ]; then
  if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "DDU_VNC_PORT must be a port number, not '$port'." >&2
    exit 1
  elif port_in_use "$port"; then
    echo "Port $port is already in use; set DDU_VNC_PORT to a free one." >&2
    exit 1
  fi
fi

work=$(mktemp -d)
xvnc=""
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$xvnc" ] && kill "$xvnc" 2>/dev/null && wait "$xvnc" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The X server's cookie: only the program (and who holds the file) connects.
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')

# Starts Xvnc on display $1 and VNC port $2; true once both listen.
start_xvnc() {
  xauth -q -f "$XAUTHORITY" add ":$1" . "$cookie"
  Xvnc ":$1" -geometry 1024x768 -depth 24 -desktop "DDU display" \
    -rfbport "$2" -interface 127.0.0.1 -nolisten tcp -auth "$XAUTHORITY" \
    -AlwaysShared "${security[@]}" >"$work/xvnc.log" 2>&1 &
  xvnc=$!
  for _ in $(seq 100); do
    kill -0 "$xvnc" 2>/dev/null || break
    [ -S "/tmp/.X11-unix/X$1" ] && port_in_use "$2" && return 0
    sleep 0.1
  done
  kill "$xvnc" 2>/dev/null && wait "$xvnc" 2>/dev/null
  xvnc=""
  return 1
}

# The first X display number with no server (and, without DDU_VNC_PORT, a
# free VNC port 5900 + n); another server may take it between the look and
# the start, so a failed start tries the next one.
display=""
tries=0
for n in $(seq 1 99); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  [ -z "${DDU_VNC_PORT:-}" ] && port_in_use $((5900 + n)) && continue
  if start_xvnc "$n" "${DDU_VNC_PORT:-$((5900 + n))}"; then
    display="$n"
    break
  fi
  tries=$((tries + 1))
  [ "$tries" -lt 5 ] || break
done
if [ -z "$display" ]; then
  echo "Xvnc did not start (display numbers :1 to :99):" >&2
  cat "$work/xvnc.log" >&2 2>/dev/null || true
  exit 1
fi
port="${port:-$((5900 + display))}"

echo "VNC address: 127.0.0.1:$port   (X display :$display; on this machine: vncviewer 127.0.0.1::$port)"
echo "From another machine, through ssh: ssh -L $port:127.0.0.1:$port <user>@$(hostname) and there vncviewer 127.0.0.1::$port"
if [ -n "$password_file" ]; then
  echo "The viewer is asked the password of $password_file."
else
  echo "No password is asked: every account of this machine can reach the port (DDU_VNC_PASSWORD_FILE sets one)."
fi

# Stopping this script stops the program in order, then the server.
stop() { [ -n "$program" ] && kill -TERM "$program" 2>/dev/null; }
trap stop TERM INT HUP
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@" &
program=$!
status=0
while :; do
  wait "$program" && status=0 || status=$?
  # A trapped signal ends the wait early (status above 128) while the
  # program still runs: wait again for its own end.
  kill -0 "$program" 2>/dev/null || break
done
program=""
exit "$status"
