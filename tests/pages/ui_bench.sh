#!/usr/bin/env bash
# The feed home's rendering benchmark in WebKitGTK, the engine the program
# ships with, next to the Chromium one (tests/web/bench.js) and on its
# fixture: the real program with a store of 200 rooms and a room of 500
# posts, its page from its own scheme under its policy, in its own "chrome"
# view. A driver evaluated there draws the room list and the room 15 times
# each, timed from the page's request to the frame handed on, and scrolls
# the room from its newest post to its oldest. Prints the figures (and every
# scroll frame with PALLIMO_UI_BENCH_FRAMES=1); fails
# when a target is not met (exit 3) or the program could not be run.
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
# The driver waits in the page until the room list is drawn; a loaded
# machine can take long to get there, so the deadline is generous.
XDG_RUNTIME_DIR="$data" XDG_DATA_HOME="$data" "$build/page_runner" --program \
  --script "$data/driver.js" --when-ready --seconds 600 >"$data/out.log" 2>&1 &
runner=$!
end=$((SECONDS + 600))
while [ $SECONDS -lt $end ]; do
  grep -qE '^\[front\] bench-(result|failed)' "$data/out.log" && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.2
done
line=$(grep -m1 -E '^\[front\] bench-(result|failed)' "$data/out.log")
case "$line" in
  "[front] bench-result "*)
    node -e '
      const { report } = require(process.argv[1]);
      const r = JSON.parse(process.argv[2]);
      const out = report("webkitgtk", [["room list, 200 rooms + 5 boards", r.rooms], ["room list drawn again, nothing changed", r.roomsAgain], ["room of 500 posts", r.room]], Number(process.argv[3]), r.scroll);
      console.log(out.text);
      if (process.env.PALLIMO_UI_BENCH_FRAMES) {
        console.log("scroll frames as opened: " + r.scroll.fresh.map((x) => x.toFixed(0)).join(" "));
        console.log("scroll frames every row drawn: " + r.scroll.drawn.map((x) => x.toFixed(0)).join(" "));
      }
      process.exit(out.met ? 0 : 3);
    ' "$root/tests/web/bench-common.js" "${line#\[front\] bench-result }" "$runs"
    ;;
  *)
    echo "ui bench in WebKitGTK did not run: ${line:-no result}" >&2
    tail -5 "$data/out.log" >&2
    exit 1
    ;;
esac
