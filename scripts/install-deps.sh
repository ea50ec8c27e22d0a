#!/usr/bin/env bash
# Installs the Debian packages a fresh Debian 12 machine lacks. With no
# argument (or "program"): what building and running the program needs.
# With "tests": that, and what every test layer needs besides. Does nothing
# when all are present.
set -euo pipefail

# The build, the program's libraries, its fonts (Hangul, colour emoji), the
# desktop tools it calls (xdg-open, xdg-user-dir), a session bus for the
# engine and the tray, and Xvfb for a machine without a display.
PROGRAM_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev
  libsimdjson-dev nlohmann-json3-dev libicu-dev libbrotli-dev libssl-dev libpsl-dev publicsuffix
  fonts-noto-cjk fonts-noto-color-emoji xdg-utils xdg-user-dirs
  dbus-x11 xvfb
)
# Unit tests and benchmarks; the C++ formatter (version 14 exactly, which
# the tree is formatted with); the end-to-end tools (windows, pointer,
# screenshots, launchers, tray, notifications, a window manager that can
# minimise, a Wayland compositor with X11 beside it); the UI pages in
# Chromium under Node.js; the fixture servers in Python.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-format-14
  x11-utils xdotool imagemagick desktop-file-utils
  notification-daemon trayer openbox weston xwayland
  chromium nodejs python3
)

packages=("${PROGRAM_PACKAGES[@]}")
case "${1:-program}" in
  program) ;;
  tests) packages+=("${TEST_PACKAGES[@]}") ;;
  *) echo "usage: install-deps.sh [program|tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm comes with some Node.js builds and is a package of its own in others.
if [ "${1:-program}" = tests ] && ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "[deps] installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
