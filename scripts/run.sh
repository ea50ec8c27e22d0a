#!/usr/bin/env bash
# Builds and runs the program. Without a display it starts one under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
. "$root/scripts/xvfb.sh"
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  echo "[run] no display: running under Xvfb on $DISPLAY (screenshot: DISPLAY=$DISPLAY import -window root shot.png)"
  trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null' EXIT
fi
"${PALLIMO_BUILD:-$root/build}/Pallimo" "$@"
