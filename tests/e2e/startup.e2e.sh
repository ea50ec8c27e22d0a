#!/usr/bin/env bash
# Start-up: the window's first place and its restored place, the feed home
# as WebKitGTK draws it, and bad feed stores that must not cost the user anything.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

# --- no display: one line of ours and exit code 1, no abort in the toolkit ---------
nodisplay="$work/nodisplay"; mkdir -p "$nodisplay"; chmod 700 "$nodisplay"
start_without() {  # out prefix, then env settings for the launch
  local name="$1"; shift
  env "$@" XDG_RUNTIME_DIR="$nodisplay" XDG_DATA_HOME="$nodisplay" timeout 60 "$build/Pallimo" \
    >"$nodisplay/$name.out" 2>"$nodisplay/$name.err"
  echo $?
}
code=$(start_without none -u DISPLAY -u WAYLAND_DISPLAY)
check "no DISPLAY nor WAYLAND_DISPLAY: exit code 1 (got $code)" "[ '$code' = 1 ]"
check "no display: the failure line, alone" \
  "[ \"\$(cat '$nodisplay/none.err')\" = '팔리모 실행 실패: 화면이 없습니다 (DISPLAY도 WAYLAND_DISPLAY도 설정되지 않음)' ]"
check "no display: no store line, no window" "[ ! -s '$nodisplay/none.out' ]"
code=$(start_without gone -u WAYLAND_DISPLAY DISPLAY=:7777)
check "a display that isn't there: exit code 1 (got $code)" "[ '$code' = 1 ]"
check "a display that isn't there: its name in the line" \
  "grep -qxF '팔리모 실행 실패: 화면에 연결할 수 없습니다 (DISPLAY=:7777)' '$nodisplay/gone.err'"

# A socket named by WAYLAND_DISPLAY that takes the connection but is no
# compositor: one that says nothing, one that hangs up at once.
for mode in silent close; do
  what="that $([ $mode = silent ] && echo 'says nothing' || echo 'hangs up')"
  python3 "$root/tests/e2e/fake_wayland.py" "$nodisplay/fake-$mode" "$mode" >"$nodisplay/fake-$mode.log" 2>&1 &
  pids+=("$!")
  wait_for_line "$nodisplay/fake-$mode.log" listening
  code=$(start_without "fake-$mode" -u DISPLAY -u GDK_BACKEND WAYLAND_DISPLAY="fake-$mode")
  check "a Wayland socket $what: exit code 1 (got $code)" "[ '$code' = 1 ]"
  check "a Wayland socket $what: the failure line, alone" \
    "[ \"\$(cat '$nodisplay/fake-$mode.err')\" = '팔리모 실행 실패: 화면에 연결할 수 없습니다 (WAYLAND_DISPLAY=fake-$mode)' ]"
done

# lose_display NAME LINE: the program on a second private Xvfb, killed as
# soon as the program's output holds LINE; leaves the exit code in code
# and the program's output in $work/NAME.
shared_display="$DISPLAY"; shared_xvfb="$XVFB_PID"
lose_display() {
  local dir="$work/$1" xvfb display pid
  start_xvfb --private
  xvfb="$XVFB_PID"; display="$DISPLAY"
  export DISPLAY="$shared_display"; XVFB_PID="$shared_xvfb"
  mkdir -p "$dir"; chmod 700 "$dir"
  DISPLAY="$display" XDG_RUNTIME_DIR="$dir" XDG_DATA_HOME="$dir" "$build/Pallimo" >"$dir/out.log" 2>"$dir/err.log" &
  pid=$!; pids+=("$pid")
  wait_for_line "$dir/out.log" "$2"
  { kill -9 "$xvfb"; wait "$xvfb"; } 2>/dev/null
  wait "$pid"; code=$?
}
# While the program starts: once the store is loaded (setup has begun, the
# window and its views are being made).
lose_display lost '[저장소]'
check "display lost while starting: exit code 1 (got $code)" "[ '$code' = 1 ]"
check "display lost while starting: the failure line" \
  "grep -qxF '팔리모 실행 실패: 화면과의 연결이 끊겼습니다' '$work/lost/err.log'"
check "display lost while starting: no toolkit abort" "! grep -q 'Gtk-ERROR\\|Fatal IO error' '$work/lost/err.log'"
# While it runs: once its page is up.
lose_display running '[front] listen 등록 성공'
check "display lost while running: exit code 1 (got $code)" "[ '$code' = 1 ]"
check "display lost while running: a line that says so" \
  "grep -qxF '팔리모 종료: 화면과의 연결이 끊겼습니다' '$work/running/err.log'"

# --- a fresh per-user folder ----------------------------------------------------
# watch_first_map DIR: from now on, notes in DIR/first_map where window
# "팔리모" is when it is first mapped, from the X server's own events;
# first_map prints that place once it is known.
watch_first_map() {
  python3 "$root/tests/e2e/first_map.py" 팔리모 >"$1/first_map" 2>&1 &
  pids+=("$!")
  wait_for_line "$1/first_map" listening
}
first_map() { wait_until 30 "[ \$(wc -l <'$1/first_map') -ge 2 ]"; sed -n 2p "$1/first_map"; }

fresh="$work/fresh"; mkdir -p "$fresh"
watch_first_map "$fresh"
start_app "$fresh"
geometry=$(main_window_geometry)
shown_at=$(first_map "$fresh")
check "fresh start: the window is first shown in its place, not moved there ($shown_at)" \
  "[ -n '$geometry' ] && [ '$shown_at' = '$geometry' ]"
check "fresh start prints the load line" "wait_for_line '$fresh/out.log' '[저장소] 방 0개 · 글 0건 불러옴'"
check "fresh start: window 1180x770 centred on 1920x1080 ($geometry)" "[ '$geometry' = '1180x770+370+155' ]"
check "fresh start creates the folder but no feed_store.json" \
  "[ -d '$fresh/kr.velmora.pallimo' ] && [ ! -e '$fresh/kr.velmora.pallimo/feed_store.json' ]"
# A start that never came says what the program printed, for whoever reads the run.
if [ -z "$geometry" ]; then
  echo "# fresh start: no window; alive: $(kill -0 "$APP_PID" 2>/dev/null && echo yes || echo no)"
  sed 's/^/#   out: /' "$fresh/out.log" | tail -20
  sed 's/^/#   err: /' "$fresh/err.log" | tail -20
fi
screenshot_settled "$artifacts/e2e-fresh-start.png"
stop_app
check "nothing is written at exit" "[ ! -e '$fresh/kr.velmora.pallimo/feed_store.json' ]"

# --- a saved position: restored on the screen, dropped off every monitor -------------
# A case a line: its folder | window.json | the geometry wanted | the check's text.
saved_positions=(
  'saved|{"x":200.0,"y":120.0,"w":900.0,"h":600.0}|1180x770+200+120|saved position is restored, size from the first sizing'
  'off|{"x":5000.0,"y":120.0,"w":900.0,"h":600.0}|1180x770+370+155|position on no monitor is dropped'
)
for saved_position in "${saved_positions[@]}"; do
  IFS='|' read -r name json want text <<<"$saved_position"
  mkdir -p "$work/$name/kr.velmora.pallimo"
  printf '%s' "$json" >"$work/$name/kr.velmora.pallimo/window.json"
  watch_first_map "$work/$name"
  start_app "$work/$name"
  geometry=$(main_window_geometry)
  check "$text ($geometry)" "[ '$geometry' = '$want' ]"
  shown_at=$(first_map "$work/$name")
  check "$name: first shown there ($shown_at)" "[ '$shown_at' = '$want' ]"
  stop_app
done

# --- a drag: window.json ends up holding the last place ---------------------------
# How soon it follows is geometry_bench's figure; here only that it does.
drag="$work/drag"; mkdir -p "$drag"
start_app "$drag"
id=$(window_of "$APP_PID" 팔리모)
main_window_geometry >/dev/null
for x in $(seq 100 10 400); do xdotool windowmove "$id" "$x" 90; sleep 0.02; done
wait_until 60 "grep -qF '\"x\":400.0,\"y\":90.0,' '$drag/kr.velmora.pallimo/window.json'"
kill -9 "$APP_PID"; wait "$APP_PID" 2>/dev/null
check "after a drag window.json holds the last place, written before any exit" \
  "grep -qF '{\"x\":400.0,\"y\":90.0,' '$drag/kr.velmora.pallimo/window.json'"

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
screenshot_settled "$artifacts/e2e-feed-home.png"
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

finish
