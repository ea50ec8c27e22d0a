#!/usr/bin/env bash
# What watching costs in the real engine. The program watches four local
# boards under its own Xvfb and per-user folder: first an animated one (the
# end-to-end board page with a CSS-animated banner and a timer-moved one,
# bench/animated_board.py), then three plain ones, 30 posts each, at the
# program's own pace (75 s between cycles). Beside it, on another Xvfb, a
# bare web view of the same build (page_runner) shows the animated board.
# Both run for 130 s (or PALLIMO_COST_SECONDS) and tree_cost.py reports, for
# each process tree, its CPU seconds (by watch cycle for the program, with
# the context switches of the wait between cycles), context switches per
# second, and PSS at 20 s and every PALLIMO_COST_PSS_EVERY seconds after
# (600 by default), by process.
#
#   bash bench/watch_cost.sh
#   PALLIMO_COST_SECONDS=3660 bash bench/watch_cost.sh    # an hour of cycles
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
seconds="${PALLIMO_COST_SECONDS:-130}"
pss_every="${PALLIMO_COST_PSS_EVERY:-600}"
. "$root/scripts/xvfb.sh"

. "$root/bench/boards.sh"

mkdir -p "$work/program/kr.velmora.pallimo" "$work/bare"
serve_boards
python3 - "$work/program/kr.velmora.pallimo/feed_store.json" "$site" $boards <<'PY'
import json, sys
path, site, boards = sys.argv[1], sys.argv[2], sys.argv[3:]
subs = [{"id": b, "site": "dcinside", "url": f"{site}/{b}.html", "name": "", "mode": "all"} for b in boards]
json.dump({"rooms": {}, "subs": subs}, open(path, "w"))
PY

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
  "$build/page_runner" --url "$site/animated.html" --label bare --seconds $((seconds + 30)) >/dev/null 2>&1 &
bare=$!
pids+=("$bare")

echo "watch cost: program pid $program on $program_display, bare web view pid $bare on $bare_display; load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$root/bench/tree_cost.py" --seconds "$seconds" --pss-at 20 --pss-every "$pss_every" \
  --log "$work/program/out.log" "program=$program" "bare web view=$bare"
for b in $boards; do
  posts=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(len(d['rooms'].get('sub:$b',{}).get('items',[])))" \
    "$work/program/kr.velmora.pallimo/feed_store.json" 2>/dev/null || echo 0)
  echo "the program filed $posts of board $b's 30 posts"
done
[ -n "${PALLIMO_COST_LOG:-}" ] && cp "$work/program/out.log" "$PALLIMO_COST_LOG"
exit 0
