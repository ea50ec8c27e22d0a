#!/usr/bin/env bash
# The watcher: a subscribed board on a local server, its first silent
# report, the popup for later posts.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

# --- the watcher: a subscribed board on a local server ---------------------------------
# Real timings: the first cycle ends about 45 s after start, the second
# about 75 s later.
. "$(dirname "$0")/board_site.sh"
watch="$work/watch"
serve_board "$watch" 4 ''
board_port=$BOARD_PORT
store="$watch/kr.velmora.pallimo/feed_store.json"
posts_in_store() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(len(d['rooms'].get('sub:b1',{}).get('items',[])))" "$store" 2>/dev/null || echo 0; }
start_app "$watch"
check "watcher starts and makes the popup window" "wait_until 15 \"grep -qF '[감시] 시작 · 소스 2개(카페·블로그) 번갈아 · 75초 간격' '$watch/out.log'\" && grep -qF '[알림창] 준비됨' '$watch/out.log'"
check "first cycle loads the board" "wait_until 40 \"grep -qF '[감시] 1판 시작 · http://127.0.0.1:$board_port/board.html' '$watch/out.log'\""
check "first cycle files the board's posts" "wait_until 40 '[ \$(posts_in_store) -eq 4 ]'"
check "the board's room is named after the page" "grep -qF '[구독] 이름 갱신: sub:b1 → 시험 갤러리' '$watch/out.log'"
check "the first report announces nothing" "! grep -qF '[감시] 새 글' '$watch/out.log'"
check "the popup stays hidden" "! toast_window_visible"
python3 "$root/tests/e2e/board.py" 9 "$watch/site/board.html"
# The card shows for 7 s after the last notice: look at it as soon as the
# first notice is printed.
wait_until 110 "grep -qF '[감시] 새 글:' '$watch/out.log'"
wait_until 30 toast_window_visible
check "the popup window is shown" "toast_window_visible"
if toast_window_visible; then
  geometry=$(xwininfo -id "$(toast_window_id)" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}')
  check "popup sits bottom right, 16 from the edges ($geometry)" "[ '$geometry' = '344x118+1560+946' ]"
  import -window root "$artifacts/e2e-popup.png" 2>/dev/null
fi
check "second cycle files the five new posts" "wait_until 30 '[ \$(posts_in_store) -eq 9 ]'"
check "three posts are announced ($(grep -c '새 글:' "$watch/out.log") lines)" "[ \$(grep -c '^\[감시\] 새 글: \[새 글\] 시험 갤러리 · 시험 글' '$watch/out.log') -eq 3 ]"
check "the popup hides by itself" "wait_until 30 '! toast_window_visible'"
stop_app

finish
