#!/usr/bin/env bash
# Checks the PC run without a desktop, as it serves by default: starts
# tools/run-display.sh with no display, reads the VNC address it prints and
# checks that
#   - the address is 127.0.0.1 and the port listens on 127.0.0.1 only (no
#     other address, IPv6 included);
#   - a viewer there gets the RFB greeting ("RFB 003.00x");
#   - the server offers no security (None) without a password file, and
#     only VNC authentication with one (DDU_VNC_PASSWORD_FILE, a file made
#     here by vncpasswd), in a second run.
#
#   tools/check-vnc.sh [STANDARD|VQ]
#
# DDU_VNC_PORT picks the port (default: the run command's first free one).
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"
work=$(mktemp -d)
runner=""

stop_run() {
  [ -n "$runner" ] || return 0
  # Every process of that session (timeout gives the display a process
  # group of its own, so the group alone is not enough).
  for pid in $(ps -o pid= -s "$runner" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  wait "$runner" 2>/dev/null || true
  runner=""
}
finish() {
  stop_run
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/run.log" ] && cat "$work/run.log" >&2
  exit 1
}

# The addresses that listen on TCP port $1, one a line, as the kernel lists
# them (/proc/net/tcp and tcp6: hexadecimal address:port, state 0A listens).
listening_addresses() {
  local hexport
  hexport=$(printf '%04X' "$1")
  awk -v p="$hexport" 'FNR > 1 && $4 == "0A" { split($2, a, ":"); if (a[2] == p) print a[1] }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# Reads $1 bytes from descriptor 3 as decimal numbers (10 s at most).
read_bytes() { timeout 10 dd bs=1 count="$1" <&3 2>/dev/null | od -An -tu1 | tr -s ' \n' ' '; }

# One run of the display: $1 the password file ("" for none).
check_run() {
  local password_file="$1" out="$work/run.log" address="" host port greeting="" types
  # Its own session, so that stopping it stops the emulator and display too.
  env -u DISPLAY -u WAYLAND_DISPLAY -u DDU_HEADLESS DDU_RUN_SECONDS=300 DDU_VNC_PASSWORD_FILE="$password_file" \
    DDU_RUN_TREE="$work/tree" setsid tools/run-display.sh "$edition" >"$out" 2>&1 &
  runner=$!

  # Building may come first: wait up to 15 minutes for the address.
  for _ in $(seq 900); do
    address=$(sed -n 's/^VNC address: \([^ ]*\).*/\1/p' "$out" | head -n 1)
    [ -n "$address" ] && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 1
  done
  [ -n "$address" ] || fail "the run command printed no VNC address"
  echo "The run command printed: VNC address $address"
  host="${address%:*}"; port="${address##*:}"
  [ "$host" = "127.0.0.1" ] || fail "the VNC address is $host, not the loopback address 127.0.0.1"

  # The server listens once it is up.
  for _ in $(seq 60); do
    if { exec 3<>"/dev/tcp/$host/$port"; } 2>/dev/null; then
      read -r -t 10 -n 12 greeting <&3 || true
      [ -n "$greeting" ] && break
      exec 3<&-
    fi
    sleep 1
  done
  [[ "$greeting" =~ ^RFB\ 003\.00[0-9]$ ]] || fail "no RFB greeting at $address (got \"$greeting\")"
  echo "OK: the display answers at $address with \"$greeting\""

  local listening
  listening=$(listening_addresses "$port" | sort -u | tr '\n' ' ')
  [ "$listening" = "0100007F " ] || fail "port $port listens on more than 127.0.0.1 (kernel addresses: $listening)"
  echo "OK: port $port listens on 127.0.0.1 only"

  # Protocol 3.8: the server lists its security types (count, then types).
  printf 'RFB 003.008\n' >&3
  types=$(read_bytes 1)
  types=$(read_bytes "${types// /}")
  exec 3<&-
  types=" ${types# }"
  if [ -n "$password_file" ]; then
    [ "$types" = " 2 " ] || fail "with a password file the server offers security types$types, not VNC authentication (2) alone"
    echo "OK: with a password file the server asks VNC authentication"
  else
    [[ "$types" == *" 1 "* ]] || fail "without a password file the server offers security types$types, not None (1)"
    echo "OK: without a password file the server asks none"
  fi
  stop_run
}

check_run ""
command -v vncpasswd >/dev/null || fail "vncpasswd is missing (tools/setup.sh installs tigervnc-tools)"
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' | vncpasswd -f >"$work/passwd"
chmod 600 "$work/passwd"
check_run "$work/passwd"
