#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the PC run need,
# when any of them is missing. Safe to run again. (tigervnc-standalone-server
# holds the Xvnc that serves the PC run to a viewer where there is no
# desktop, and tigervnc-tools the vncpasswd that makes its password file;
# qt6-qpa-plugins the vnc platform that is the fallback;
# libsodium-dev checks and makes the signatures of software updates;
# zlib1g-dev the inflater that bounds a picture's image data before Qt decodes it;
# fonts-wine holds a Tahoma of the same widths as the board's, and
# fonts-open-sans the stand-in for its "Ubuntu", so captions fit their boxes;
# qt6-gtk-platformtheme is Qt's GTK theme, which a GNOME desktop loads by
# itself: test_platform_look draws the display under it, in a dark GTK
# theme, to check that the desktop's palette does not reach the form.)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  qt6-qpa-plugins fonts-dejavu-core xvfb xauth
  tigervnc-standalone-server tigervnc-tools
  libsodium-dev zlib1g-dev
  fonts-wine fonts-open-sans
  qt6-gtk-platformtheme
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
