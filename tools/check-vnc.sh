#!/usr/bin/env bash
# Checks the PC run without a desktop: starts tools/run-display.sh with no
# display, reads the VNC address it prints and checks that the display
# answers a viewer there with the RFB greeting ("RFB 003.00x").
#
#   tools/check-vnc.sh [STANDARD|VQ]
#
# DDU_VNC_PORT picks the port (default: the run command's first free one).
set -euo pipefail
cd "$(dirname "$0")/.."
edition="${1:-STANDARD}"
work=$(mktemp -d)
out="$work/run.log"

# Its own session, so that stopping it stops the emulator and display too.
env -u DISPLAY -u WAYLAND_DISPLAY DDU_HEADLESS=vnc DDU_RUN_SECONDS=300 \
  DDU_RUN_TREE="$work/tree" setsid tools/run-display.sh "$edition" >"$out" 2>&1 &
runner=$!
finish() {
  # Every process of that session (timeout gives the display a process
  # group of its own, so the group alone is not enough).
  for pid in $(ps -o pid= -s "$runner" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  wait "$runner" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# Building may come first: wait up to 15 minutes for the address.
address=""
for _ in $(seq 900); do
  address=$(sed -n 's/^VNC address: \([^ ]*\).*/\1/p' "$out" | head -n 1)
  [ -n "$address" ] && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 1
done
if [ -z "$address" ]; then
  echo "FAIL: the run command printed no VNC address:" >&2
  cat "$out" >&2
  exit 1
fi
echo "The run command printed: VNC address $address"
host="${address%:*}"; port="${address##*:}"

# The server listens once the window is up.
greeting=""
for _ in $(seq 60); do
  if { exec 3<>"/dev/tcp/$host/$port"; } 2>/dev/null; then
    read -r -t 10 -n 12 greeting <&3 || true
    exec 3<&-
    [ -n "$greeting" ] && break
  fi
  sleep 1
done
if [[ "$greeting" =~ ^RFB\ 003\.00[0-9]$ ]]; then
  echo "OK: the display answers at $address with \"$greeting\""
else
  echo "FAIL: no RFB greeting at $address (got \"$greeting\")" >&2
  cat "$out" >&2
  exit 1
fi
