#!/usr/bin/env bash
# The real program under a private Xvfb: start-up, the window's first place
# and its restored place, and bad feed stores that must not cost the user
# anything. Every process started here is stopped by its id.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
artifacts="${PALLIMO_ARTIFACTS:-$build/artifacts}"
mkdir -p "$artifacts"
. "$root/scripts/xvfb.sh"
start_xvfb --private || exit 1

passed=0
failed=0
pids=()
work="$(mktemp -d)"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ok() { echo "ok - $1"; passed=$((passed + 1)); }
not_ok() { echo "not ok - $1"; failed=$((failed + 1)); }
check() { if eval "$2"; then ok "$1"; else not_ok "$1"; fi; }

# start_app DATA_HOME [args...]: starts the program, sets APP_PID and APP_OUT.
start_app() {
  local data="$1"; shift
  APP_OUT="$data/out.log"
  XDG_DATA_HOME="$data" "$build/Pallimo" "$@" >"$APP_OUT" 2>"$data/err.log" &
  APP_PID=$!
  pids+=("$APP_PID")
}

stop_app() {
  kill "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
}

# Waits until window "팔리모" of the program is mapped; prints its geometry
# as "WxH+X+Y".
main_window_geometry() {
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^팔리모$' 2>/dev/null | head -1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || return 1
  sleep 1.5  # let the first sizing and any restore settle
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}'
}

wait_for_line() {
  for _ in $(seq 1 100); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# --- a fresh per-user folder ----------------------------------------------------
fresh="$work/fresh"; mkdir -p "$fresh"
start_app "$fresh"
geometry=$(main_window_geometry)
check "fresh start prints the load line" "wait_for_line '$fresh/out.log' '[저장소] 방 0개 · 글 0건 불러옴'"
check "fresh start: window 1180x770 centred on 1920x1080 ($geometry)" "[ '$geometry' = '1180x770+370+155' ]"
check "fresh start creates the folder but no feed_store.json" \
  "[ -d '$fresh/kr.velmora.pallimo' ] && [ ! -e '$fresh/kr.velmora.pallimo/feed_store.json' ]"
sleep 2
import -window root "$artifacts/e2e-fresh-start.png" 2>/dev/null
stop_app
check "nothing is written at exit" "[ ! -e '$fresh/kr.velmora.pallimo/feed_store.json' ]"

# --- a saved position on the screen ---------------------------------------------------
saved="$work/saved"; mkdir -p "$saved/kr.velmora.pallimo"
printf '{"x":200.0,"y":120.0,"w":900.0,"h":600.0}' >"$saved/kr.velmora.pallimo/window.json"
start_app "$saved"
geometry=$(main_window_geometry)
check "saved position is restored, size from the first sizing ($geometry)" "[ '$geometry' = '1180x770+200+120' ]"
stop_app

# --- a saved position off every monitor -------------------------------------------------
off="$work/off"; mkdir -p "$off/kr.velmora.pallimo"
printf '{"x":5000.0,"y":120.0,"w":900.0,"h":600.0}' >"$off/kr.velmora.pallimo/window.json"
start_app "$off"
geometry=$(main_window_geometry)
check "position on no monitor is dropped ($geometry)" "[ '$geometry' = '1180x770+370+155' ]"
stop_app

# --- a store with posts ------------------------------------------------------------------
full="$work/full"; mkdir -p "$full/kr.velmora.pallimo"
cat >"$full/kr.velmora.pallimo/feed_store.json" <<'JSON'
{"rooms":{"cafeA":{"cid":"cafeA","name":"카페","hidden":false,"items":[{"id":"1","url":"https://x/1","title":"첫 글","kind":"Board","ts":1},{"id":"2","url":"https://x/2","title":"둘","kind":"Keyword","ts":2,"deleted":true}]},"blog:b":["blog:b","",false,[["3","https://y/3","셋","Blog","","","",3]]]},"channels":["cafe"]}
JSON
before=$(sha256sum "$full/kr.velmora.pallimo/feed_store.json")
start_app "$full"
check "a store's rooms and posts (deleted ones too) are counted" "wait_for_line '$full/out.log' '[저장소] 방 2개 · 글 3건 불러옴'"
stop_app
check "loading leaves the store untouched" "[ \"\$(sha256sum '$full/kr.velmora.pallimo/feed_store.json')\" = '$before' ]"

# --- bad stores: the program starts empty and keeps the file aside ---------------------
bad_store() {
  local name="$1" dir="$work/bad-$1"
  mkdir -p "$dir/kr.velmora.pallimo"
  mv "$work/input" "$dir/kr.velmora.pallimo/feed_store.json"
  local size
  size=$(stat -c %s "$dir/kr.velmora.pallimo/feed_store.json")
  start_app "$dir"
  check "bad store ($name) starts empty" "wait_for_line '$dir/out.log' '[저장소] 방 0개 · 글 0건 불러옴'"
  check "bad store ($name) window comes up" "main_window_geometry >/dev/null"
  check "bad store ($name) is kept aside whole" \
    "ls '$dir/kr.velmora.pallimo'/feed_store.json.unreadable-* >/dev/null 2>&1 && [ \$(stat -c %s '$dir/kr.velmora.pallimo'/feed_store.json.unreadable-*) -eq $size ]"
  check "bad store ($name) process still alive" "kill -0 $APP_PID"
  stop_app
}
python3 -c "print('{\"rooms\":' + '[' * 200000 + ']' * 200000 + '}')" >"$work/input"
bad_store nested
printf '{"rooms":{"a":{"cid":"a","name":"\xff\xfe","items":[]}}}' >"$work/input"
bad_store invalid-utf8
printf '{"rooms":{"a":{"cid":"a","name":"\\ud800","items":[]}}}' >"$work/input"
bad_store lone-surrogate
head -c 100000000 /dev/urandom >"$work/input"
bad_store garbage-100mb

# --- the watcher: a subscribed board on a local server ---------------------------------
# Real timings: the first cycle ends about 45 s after start, the second
# about 75 s later.
watch="$work/watch"; mkdir -p "$watch/kr.velmora.pallimo" "$watch/site"
board_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$root/tests/e2e/board.py" 4 "$watch/site/board.html"
python3 -m http.server "$board_port" --bind 127.0.0.1 --directory "$watch/site" >/dev/null 2>&1 &
pids+=("$!")
printf '{"rooms":{},"subs":[{"id":"b1","site":"dcinside","url":"http://127.0.0.1:%s/board.html","name":"","mode":"all"}]}' \
  "$board_port" >"$watch/kr.velmora.pallimo/feed_store.json"
store="$watch/kr.velmora.pallimo/feed_store.json"
posts_in_store() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(len(d['rooms'].get('sub:b1',{}).get('items',[])))" "$store" 2>/dev/null || echo 0; }
wait_until() {  # seconds, condition
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do eval "$2" && return 0; sleep 1; done
  return 1
}
# xdotool's name search misreads Hangul patterns; the tree lists names as they are.
toast_window_id() { xwininfo -root -tree | grep -F '"새 글"' | awk '{print $1}' | head -1; }
toast_window_visible() {
  local id; id=$(toast_window_id)
  [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}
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
sleep 1.5
check "the popup window is shown" "toast_window_visible"
if toast_window_visible; then
  geometry=$(xwininfo -id "$(toast_window_id)" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}')
  check "popup sits bottom right, 16 from the edges ($geometry)" "[ '$geometry' = '344x118+1560+946' ]"
  import -window root "$artifacts/e2e-popup.png" 2>/dev/null
fi
check "second cycle files the five new posts" "wait_until 30 '[ \$(posts_in_store) -eq 9 ]'"
check "three posts are announced ($(grep -c '새 글:' "$watch/out.log") lines)" "[ \$(grep -c '^\[감시\] 새 글: \[새 글\] 시험 갤러리 · 시험 글' '$watch/out.log') -eq 3 ]"
check "the popup hides by itself" "wait_until 12 '! toast_window_visible'"
stop_app

echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
