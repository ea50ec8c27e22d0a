#!/usr/bin/env bash
# What watching costs in the real engine. The program watches one local
# board (the end-to-end board page, 30 posts) under its own Xvfb and
# per-user folder; beside it, on another Xvfb, a bare web view of the same
# build (page_runner) loads the same page once. Both run for 120 s (or
# PALLIMO_COST_SECONDS) and tree_cost.py reports, for each process tree, its
# CPU seconds (by watch cycle for the program), context switches per second
# and PSS at 20 s.
#
#   bash bench/watch_cost.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
seconds="${PALLIMO_COST_SECONDS:-120}"
. "$root/scripts/xvfb.sh"

pids=()
work="$(mktemp -d)"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site" "$work/program/kr.velmora.pallimo" "$work/bare"
python3 "$root/tests/e2e/board.py" 30 "$work/site/board.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
pids+=("$!")
board="http://127.0.0.1:$port/board.html"
for _ in $(seq 1 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('$board')" 2>/dev/null && break
  sleep 0.1
done
printf '{"rooms":{},"subs":[{"id":"b1","site":"dcinside","url":"%s","name":"","mode":"all"}]}' \
  "$board" >"$work/program/kr.velmora.pallimo/feed_store.json"

start_xvfb --private || exit 1
pids+=("$XVFB_PID")
program_display="$DISPLAY"
start_xvfb --private || exit 1
pids+=("$XVFB_PID")
bare_display="$DISPLAY"

DISPLAY="$program_display" XDG_RUNTIME_DIR="$work/program" XDG_DATA_HOME="$work/program" \
  "$build/Pallimo" >"$work/program/out.log" 2>&1 &
program=$!
pids+=("$program")
DISPLAY="$bare_display" XDG_RUNTIME_DIR="$work/bare" XDG_DATA_HOME="$work/bare" \
  "$build/page_runner" --url "$board" --label bare --seconds $((seconds + 30)) >/dev/null 2>&1 &
bare=$!
pids+=("$bare")

echo "watch cost: program pid $program on $program_display, bare web view pid $bare on $bare_display; load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$root/bench/tree_cost.py" --seconds "$seconds" --pss-at 20 --log "$work/program/out.log" \
  "program=$program" "bare web view=$bare"
posts=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(len(d['rooms'].get('sub:b1',{}).get('items',[])))" \
  "$work/program/kr.velmora.pallimo/feed_store.json" 2>/dev/null || echo 0)
echo "the program filed $posts of the board's 30 posts"
