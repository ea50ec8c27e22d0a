#!/usr/bin/env bash
# Builds and runs the program: installs only what the program needs and
# builds only its target. Without a display it starts one under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" program
PALLIMO_WITH_TESTS=OFF bash "$root/scripts/build.sh" Pallimo
. "$root/scripts/xvfb.sh"
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  echo "[run] no display: running under Xvfb on $DISPLAY (a screenshot, with ImageMagick: DISPLAY=$DISPLAY import -window root shot.png)"
  trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null' EXIT
fi
"${PALLIMO_BUILD:-$root/build}/Pallimo" "$@"
