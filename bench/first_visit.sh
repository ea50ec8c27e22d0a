#!/usr/bin/env bash
# First visits on a busy machine: launches of the real program, each with a
# fresh store watching one local board of 30 posts whose head holds
# blocking scripts of a slow host (as real boards' heads do), while four
# busy loops per core hog the CPU. Each launch reads the board twice.
# Prints how many first visits were read whole, how many failed and why,
# and how many old posts the second visit announced (target: at least 98 %
# read, none announced).
#
#   bash bench/first_visit.sh     PALLIMO_FIRST_VISITS launches (50), run
#                                 PALLIMO_FIRST_VISITS_AT_ONCE at a time (5);
#                                 the head's scripts answer after
#                                 PALLIMO_FIRST_VISIT_SCRIPT_DELAY s (14, past
#                                 the step's scan time)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
visits="${PALLIMO_FIRST_VISITS:-50}"
at_once="${PALLIMO_FIRST_VISITS_AT_ONCE:-5}"
script_delay="${PALLIMO_FIRST_VISIT_SCRIPT_DELAY:-14}"
. "$root/scripts/xvfb.sh"
. "$root/bench/boards.sh"

serve_boards
mkdir -p "$work/slow"
echo "window.slowScript = (window.slowScript || 0) + 1;" >"$work/slow/head.js"
slow_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$root/tests/e2e/slow_server.py" "$slow_port" "$work/slow" "$script_delay" >/dev/null 2>&1 &
pids+=("$!")
python3 - "$work/site/plain1.html" "$slow_port" <<'PY'
import sys
path, port = sys.argv[1], sys.argv[2]
page = open(path, encoding="utf-8").read()
scripts = "".join(f'<script src="http://127.0.0.1:{port}/head.js?{n}"></script>' for n in range(4))
open(path, "w", encoding="utf-8").write(page.replace("</head>", scripts + "</head>", 1))
PY
# The board's own server notes when each launch's first request for it
# arrives (each asks with its own query), to set beside its cycle's start.
board_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 - "$board_port" "$work/site" >"$work/board.log" 2>/dev/null <<'PY' &
import functools, http.server, sys, time
class Noting(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        print(f"{time.time():.3f} {self.path}", flush=True)
        super().do_GET()
    def log_message(self, *args):
        pass
handler = functools.partial(Noting, directory=sys.argv[2])
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
PY
pids+=("$!")
start_xvfb --private || exit 1
pids+=("$XVFB_PID")
for _ in $(seq 1 $(( $(nproc) * 4 ))); do
  sh -c 'while :; do :; done' &
  pids+=("$!")
done
sleep 5  # the hog's load builds up before the first launch
echo "first visits: $visits launches, $at_once at a time, $(( $(nproc) * 4 )) busy loops on $(nproc) cores"

# One launch: its folder's store watches plain1; ends once the second
# visit's step has said what it read.
verdicts() {  # DIR: how many steps of the board have said what they read
  echo $(( $(grep -cE '\[감시\] sub:b1 (스캔|덜 받은)' "$1/out.log" 2>/dev/null) + \
           $(grep -cF '[감시] sub:b1 읽지 못함' "$1/err.log" 2>/dev/null) ))
}
visit() {
  local d="$work/visit-$1" end=$((SECONDS + 400))
  mkdir -p "$d/kr.velmora.pallimo" "$d/run"
  printf '{"rooms":{},"subs":[{"id":"b1","site":"dcinside","url":"%s","name":"b1","mode":"all"}]}' \
    "http://127.0.0.1:$board_port/plain1.html?v=$1" >"$d/kr.velmora.pallimo/feed_store.json"
  XDG_RUNTIME_DIR="$d/run" XDG_DATA_HOME="$d" XDG_CACHE_HOME="$d/cache" \
    "$build/page_runner" --program --script "$root/tests/e2e/scan_now_driver.js" --seconds 300 \
    >"$d/out.log" 2>"$d/err.log" &
  local app=$!
  while [ $SECONDS -lt $end ] && [ "$(verdicts "$d")" -lt 2 ]; do
    [ -f "$d/started" ] || ! grep -qF '[감시] 1판 시작' "$d/out.log" 2>/dev/null || date +%s.%N >"$d/started"
    sleep 0.2
  done
  # The second step files and announces after its verdict line; its cycle
  # has ended once the next wait begins (the driver cuts each wait short).
  while [ $SECONDS -lt $end ] && [ "$(grep -cF '[감시] 지금 확인' "$d/out.log" 2>/dev/null)" -lt 2 ]; do
    sleep 0.2
  done
  kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
  echo "load $(cut -d' ' -f1 /proc/loadavg)" >>"$d/verdict"
}

n=0
while [ "$n" -lt "$visits" ]; do
  batch=()
  for _ in $(seq 1 "$at_once"); do
    [ "$n" -lt "$visits" ] || break
    n=$((n + 1))
    visit "$n" &
    batch+=("$!")
  done
  wait "${batch[@]}"
done

read_whole=0; announced=0; loads=(); delays=()
declare -A why
for d in "$work"/visit-*; do
  # Out and err are two streams: a visit that failed is counted as the
  # first, which can only count too few as read.
  first=$(grep -m1 -F '[감시] sub:b1 읽지 못함' "$d/err.log")
  [ -n "$first" ] || first=$(grep -m1 -E '\[감시\] sub:b1 (스캔|덜 받은)' "$d/out.log")
  if [ "$first" = '[감시] sub:b1 스캔 30건' ] && ! grep -qF '덜 받은' "$d/out.log"; then
    read_whole=$((read_whole + 1))
  else
    reason=$(echo "$first" | sed 's/.*): //')
    [ -n "$reason" ] || reason="no verdict in 400 s"
    why["$reason"]=$(( ${why["$reason"]:-0} + 1 ))
  fi
  announced=$((announced + $(grep -cF '[감시] 새 글' "$d/out.log")))
  loads+=("$(sed 's/load //' "$d/verdict")")
  v=${d##*-}
  asked=$(grep -m1 " /plain1.html?v=$v\$" "$work/board.log" | cut -d' ' -f1)
  [ -f "$d/started" ] && [ -n "$asked" ] && delays+=("$(awk -v a="$asked" -v s="$(cat "$d/started")" 'BEGIN {print a - s}')")
done
echo "first visits read whole: $read_whole of $visits ($(( read_whole * 100 / visits )) %); old posts announced: $announced"
echo "load at the verdicts: $(printf '%s\n' "${loads[@]}" | sort -n | sed -n '1p;$p' | tr '\n' ' ')(lowest, highest)"
if [ ${#delays[@]} -gt 0 ]; then
  echo "first cycle's start to the board's first request (s, within 0.2): $(printf '%s\n' "${delays[@]}" | sort -n | awk '{a[NR]=$1} END {printf "median %.1f, max %.1f, of %d", a[int((NR+1)/2)], a[NR], NR}')"
fi
for reason in "${!why[@]}"; do echo "not read: ${why[$reason]} × $reason"; done
[ "$read_whole" -ge $(( visits * 98 / 100 )) ] && [ "$announced" -eq 0 ]
