#!/usr/bin/env bash
# Installs every Debian package the build, the window and the tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkgconf git
  qt6-base-dev qt6-translations-l10n libgl-dev
  libxcb1-dev  # the window reads and answers the X11 window manager's state itself
  libxcb-damage0-dev  # bench_first_map sees the first paint
  libcurl4-openssl-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
  libmicrohttpd-dev libqrencode-dev
  libzxing-dev  # the picture reader reads each shown picture back
  zxing-cpp-tools  # scripts/check_fresh_install.sh reads the saved picture with ZXingReader too
  zbar-tools libzbar-dev  # the picture reader reads with zbar beside zxing-cpp; tests read pictures with zbarimg
  default-jre-headless libzxing-javase-java libzxing-core-java libjcommander-java  # ZXing's result parser: what phones make of the Wi-Fi and contact codes
  fonts-wqy-microhei fonts-noto-cjk  # the Chinese fonts the captions are checked with
  xvfb xauth openbox xfwm4 icewm fluxbox dbus-daemon x11-utils wmctrl  # window tests that need a real X server and window managers
  weston sway qt6-wayland  # the window under Wayland compositors (sway: tiling)
  xwayland xdotool  # the window through sway's XWayland, and keys pressed on its X display
  qt6-gtk-platformtheme  # the folder dialog under Qt's GTK platform theme stays Qt's own
  lintian desktop-file-utils appstream dpkg-dev fakeroot file  # packaging and its checks
  librsvg2-bin  # the icons are rendered from one SVG
  groff-base  # the manual pages are checked
  debootstrap  # scripts/check_fresh_install.sh
  curl  # run.sh asks whether the service answers
  python3  # scripts/check_layering.py, run by ctest: no include circle
)

# Nothing to do, and no apt-get update, when everything is there already.
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Waits for another apt run (a desktop updater, a second build) instead of failing on its lock.
apt_get=(apt-get -q -o DPkg::Lock::Timeout=600)
$sudo "${apt_get[@]}" update
$sudo "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
