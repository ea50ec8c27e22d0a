#!/usr/bin/env bash
# The feed home's rendering benchmark in WebKitGTK, the engine the program
# ships with, next to the Chromium one (tests/web/bench.js) and on its
# fixture: the real program with a store of 200 rooms and a room of 500
# posts, its page from its own scheme under its policy, in its own "chrome"
# view. A driver evaluated there draws the room list and the room 15 times
# each, timed from the reply to the next frame. Prints the figures; fails
# only when the bench itself can't run.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
runs="${PALLIMO_UI_BENCH_RUNS:-15}"
. "$root/scripts/xvfb.sh"
start_xvfb --private || exit 1

data="$(mktemp -d)"
runner=""
cleanup() {
  [ -n "$runner" ] && kill "$runner" 2>/dev/null && wait "$runner" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$data"
}
trap cleanup EXIT

mkdir -p "$data/kr.velmora.pallimo"
node "$root/tests/web/bench-common.js" "$data/kr.velmora.pallimo/feed_store.json" || exit 1
node "$here/ui_bench_driver.js" "$runs" >"$data/driver.js" || exit 1
# The driver starts once the watcher has made its views (5 s after start)
# and is done long before the watcher's first cycle (25 s).
XDG_RUNTIME_DIR="$data" XDG_DATA_HOME="$data" "$build/page_runner" --program \
  --script "$data/driver.js" --after-load-ms 8000 --seconds 60 >"$data/out.log" 2>&1 &
runner=$!
for _ in $(seq 1 500); do
  grep -qE '^\[front\] bench-(result|failed)' "$data/out.log" && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
line=$(grep -m1 -E '^\[front\] bench-(result|failed)' "$data/out.log")
case "$line" in
  "[front] bench-result "*)
    node -e '
      const { report } = require(process.argv[1]);
      const r = JSON.parse(process.argv[2]);
      console.log(report("webkitgtk", [["room list, 200 rooms + 5 boards", r.rooms], ["room of 500 posts", r.room]], Number(process.argv[3])));
    ' "$root/tests/web/bench-common.js" "${line#\[front\] bench-result }" "$runs"
    ;;
  *)
    echo "ui bench in WebKitGTK did not run: ${line:-no result}" >&2
    tail -5 "$data/out.log" >&2
    exit 1
    ;;
esac
