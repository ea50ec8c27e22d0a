#!/usr/bin/env bash
# What reading boards leaves in the watch page's web process, in minutes
# instead of hours: build/scan_memory reads the animated board of
# watch_cost.sh and three plain ones in turn, a step a second or so, with the
# program's own board scan, and reports the web process's anonymous PSS after
# 50 reads and after all of them (PALLIMO_SCAN_STEPS, 300 by default).
#
#   bash bench/scan_memory.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
steps="${PALLIMO_SCAN_STEPS:-300}"
. "$root/scripts/xvfb.sh"

. "$root/bench/boards.sh"

mkdir -p "$work/home"
serve_boards
start_xvfb --private || exit 1
pids+=("$XVFB_PID")
echo "scan memory: load $(cut -d' ' -f1-3 /proc/loadavg)"
XDG_RUNTIME_DIR="$work/home" XDG_DATA_HOME="$work/home" XDG_CACHE_HOME="$work/home/cache" \
  "$build/scan_memory" "$steps" "$site/animated.html" "$site/plain1.html" "$site/plain2.html" \
  "$site/plain3.html" 2>/dev/null
