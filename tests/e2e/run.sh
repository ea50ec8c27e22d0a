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
  # Its own runtime folder too, so no other running copy takes the launch.
  XDG_RUNTIME_DIR="$data" XDG_DATA_HOME="$data" "$build/Pallimo" "$@" >"$APP_OUT" 2>"$data/err.log" &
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

# --- the feed home as WebKitGTK draws it, from a store with rooms ------------------
home="$work/home"; mkdir -p "$home/kr.velmora.pallimo"
python3 - "$home/kr.velmora.pallimo/feed_store.json" <<'PY'
import json, sys, time
now = int(time.time())
rooms = {}
for i, (cid, name) in enumerate([("joonggonara", "중고나라"), ("blog:dev", "개발 일기"), ("__mine__", "내 소식")]):
    rooms[cid] = {"cid": cid, "name": name, "hidden": False, "items": [
        {"id": f"{cid}/{n}", "url": f"https://cafe.naver.com/{cid}/{n}", "title": f"{name}의 새 글 {n}",
         "kind": "Board", "body": "본문 미리보기", "img": "", "meta": "", "ts": now - 3600 * (5 - n) - i * 100,
         "read": n < 3, "saved": False, "deleted": False} for n in range(5)]}
json.dump({"rooms": rooms, "onboarded": True, "channels": ["cafe", "blog"]}, open(sys.argv[1], "w"), ensure_ascii=False)
PY
start_app "$home"
check "the UI page starts against the real commands" "wait_for_line '$home/out.log' '[front] listen 등록 성공'"
sleep 3
import -window root "$artifacts/e2e-feed-home.png" 2>/dev/null
check "the feed home drew without a command failure" "! grep -q '실패' '$home/out.log' '$home/err.log'"
stop_app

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

# --- tabs driven through the page bridge --------------------------------------------------
# page_runner --program runs the real program and evaluates the driver in
# "chrome"; the clicks are real pointer clicks into the tab's page.
tabs="$work/tabs"; mkdir -p "$tabs"
site_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$site_port" --bind 127.0.0.1 --directory "$root/tests/e2e/site" >/dev/null 2>&1 &
pids+=("$!")
sleep 0.5
XDG_DATA_HOME="$tabs" "$build/page_runner" --program --eval "window.__E2E_BASE__='http://127.0.0.1:$site_port';" \
  --script "$root/tests/e2e/tabs_driver.js" --seconds 60 >"$tabs/out.log" 2>"$tabs/err.log" &
APP_PID=$!
pids+=("$APP_PID")
# The active mobile tab is a 520-wide column at x 330 under the 52-high bar
# of a window centred at (370, 155): the page's link and button are at its top left.
if wait_until 20 "grep -qF 'E2E ready-for-link' '$tabs/out.log'"; then
  sleep 0.5; xdotool mousemove 710 222 click 1
fi
if wait_until 20 "grep -qF 'E2E ready-for-open' '$tabs/out.log'"; then
  sleep 0.5; xdotool mousemove 710 272 click 1
  sleep 1.5; import -window root "$artifacts/e2e-tabs.png" 2>/dev/null
fi
wait_until 50 "grep -qF 'E2E done' '$tabs/out.log'"
stop_app
t="$tabs/out.log"
check "tab_new opens content-1; its page reports title and icon" "grep -qF 'E2E opened 1:mobile:시험 페이지:icon active 1 overlay none' '$t'"
check "the site sees the mobile user agent and no bridge" "grep -qF 'UA mobile COOKIE - BRIDGE undefined' '$t'"
check "a target=_blank link opens a tab" "grep -qF \"[새창] http://127.0.0.1:$site_port/other.html?from=blank → 탭 #2\" '$t'"
check "window.open with a user gesture opens a tab and the program goes on" "grep -qF \"[새창] http://127.0.0.1:$site_port/other.html?from=open → 탭 #3\" '$t' && grep -qF 'E2E done' '$t'"
check "new tabs keep the source tab's mode" "grep -qF 'E2E after-clicks 1:mobile:시험 페이지:icon,2:mobile:다른 페이지:icon,3:mobile:다른 페이지:icon active 3' '$t'"
check "toggle_desktop switches the tab's user agent" "grep -qF 'E2E toggled 1:pc:' '$t' && grep -qF 'UA desktop COOKIE e2e=1' '$t'"
check "naver_logout deletes the cookies" "grep -qF 'UA desktop COOKIE - BRIDGE undefined' '$t'"
check "a feed report from a tab changes nothing" "! grep -qF 'from-tab' '$t'"
check "the UI page received the state pushes" "grep -qF '[front] 상태 수신 · 탭 3 · 오버레이 none' '$t'"

# --- desktop notifications on a private session bus -----------------------------------
note="$work/notify"; mkdir -p "$note"
timeout 60 dbus-run-session -- bash -c "
  /usr/lib/notification-daemon/notification-daemon & daemon=\$!
  dbus-monitor --session \"interface='org.freedesktop.Notifications',member='Notify'\" >'$note/monitor.log' 2>&1 & monitor=\$!
  sleep 1
  XDG_DATA_HOME='$note' '$build/page_runner' --program --script '$root/tests/e2e/notify_driver.js' --seconds 8 >'$note/out.log' 2>&1
  kill \$daemon \$monitor 2>/dev/null" >/dev/null 2>&1
check "with desktop notifications chosen, the notice goes to the notification server" \
  "grep -qF 'member=Notify' '$note/monitor.log' && grep -qF '팔리모 · 알림 미리보기' '$note/monitor.log'"

# --- the tray and the second instance ---------------------------------------------------
# trayer is an XEmbed tray at the top right; its one icon sits at (1904, 16)
# and the menu opens below it.
trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false >/dev/null 2>&1 &
pids+=("$!")
sleep 1
single="$work/single"; mkdir -p "$single/site"
cp "$root/tests/e2e/site/page.html" "$single/site/"
single_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$single_port" --bind 127.0.0.1 --directory "$single/site" >"$single/http.log" 2>&1 &
pids+=("$!")
start_app "$single"
main_window_geometry >/dev/null
# The page logs each state push only once it listens.
wait_for_line "$single/out.log" '[front] listen 등록 성공'
sleep 1
import -window root -crop 120x40+1800+0 "$artifacts/e2e-tray.png" 2>/dev/null
xdotool mousemove 1904 16 click 1
check "a left click on the tray icon shows the window with the feed home" \
  "wait_for_line '$single/out.log' '오버레이 feed'"
first=$APP_PID
XDG_RUNTIME_DIR="$single" XDG_DATA_HOME="$single" timeout 10 "$build/Pallimo" --site "http://127.0.0.1:$single_port/page.html" \
  >"$single/second.log" 2>&1
second_exit=$?
check "a second launch hands over and exits 0 at once (exit $second_exit)" "[ $second_exit -eq 0 ] && ! grep -qF '[저장소]' '$single/second.log'"
check "the running one opens the handed-over address as a tab" "wait_until 10 \"grep -qF 'GET /page.html' '$single/http.log'\""
xdotool mousemove 1904 16 click 3
sleep 1
xdotool mousemove 1825 62 click 1
quit_exit=124
for _ in $(seq 1 50); do
  if ! kill -0 "$first" 2>/dev/null; then wait "$first"; quit_exit=$?; break; fi
  sleep 0.1
done
check "종료 ends the process with exit code 0 (exit $quit_exit)" "[ $quit_exit -eq 0 ]"
check "nothing is written on the way out" "[ ! -e '$single/kr.velmora.pallimo/feed_store.json' ]"
start_app "$single"
main_window_geometry >/dev/null
kill -9 "$APP_PID"; wait "$APP_PID" 2>/dev/null
start_app "$single"
check "after a SIGKILL the next launch starts normally" "main_window_geometry >/dev/null && grep -qF '[저장소] 방 0개' '$single/out.log'"
stop_app

echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
