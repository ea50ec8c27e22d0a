#!/usr/bin/env bash
# A board added by its phone-list address: the address pasted into the
# add-board view, then the real program with that subscription files the
# posts of the phone list (a local copy of the fixture page) in its first
# cycle, about 45 s after start, and names the room after the gallery.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

address="https://m.dcinside.com/board/programming"

# --- the add-board view, in Chromium with the scripted bridge ------------------
web="$root/tests/web"
if [ ! -d "$web/node_modules/playwright-core" ]; then
  (cd "$web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) >/dev/null
fi
view_out="$work/view.log"
node "$root/tests/e2e/mobile_board_driver.js" "$address" >"$view_out" 2>&1
check "the view recognises the phone address" "grep -qxF 'DETECT 디시인사이드 게시판으로 인식됐어요' '$view_out'"
check "and adds it" "grep -qxF \"TOAST '디시' 게시판을 추가했어요\" '$view_out'"
sub_json=$(sed -n 's/^SUB //p' "$view_out")
check "the subscription keeps the address as pasted ($sub_json)" \
  "python3 -c 'import json,sys; s=json.loads(sys.argv[1]); sys.exit(not (s[\"site\"]==\"dcinside\" and s[\"url\"]==sys.argv[2] and s[\"mode\"]==\"all\" and s[\"id\"].startswith(\"b\")))' '$sub_json' '$address'"

# --- the real program with that subscription ---------------------------------
# The machine has no network: the subscription's address is pointed at a
# local copy of the phone list, served as the site serves it (a folder path).
mobile="$work/mobile"; mkdir -p "$mobile/kr.velmora.pallimo" "$mobile/site/board/programming"
cp "$root/tests/pages/fixtures/watch/markup_dcinside_mobile.html" "$mobile/site/board/programming/index.html"
port=$(free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$mobile/site" >/dev/null 2>&1 &
pids+=("$!")
store="$mobile/kr.velmora.pallimo/feed_store.json"
local_url="http://127.0.0.1:$port/board/programming/"
python3 - "$sub_json" "$local_url" "$store" <<'PY'
import json, sys
sub = json.loads(sys.argv[1])
sub["url"] = sys.argv[2]
json.dump({"rooms": {}, "subs": [sub]}, open(sys.argv[3], "w"), ensure_ascii=False)
PY
sub_id=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["id"])' "$sub_json")
room_items() {
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); r=d['rooms'].get('sub:'+sys.argv[2],{}); print('\n'.join(i['url'] + ' ' + i['title'] for i in r.get('items',[])))" "$store" "$sub_id" 2>/dev/null
}
start_app "$mobile"
check "first cycle loads the phone list" "wait_until 60 \"grep -qF '[감시] 1판 시작 · $local_url' '$mobile/out.log'\""
check "its four posts are filed" "wait_until 40 '[ \$(room_items | wc -l) -eq 4 ]'"
check "the scan counts four posts, no notice, survey, ad or repeated post" \
  "grep -qF '[감시] sub:$sub_id 스캔 4건' '$mobile/out.log'"
want="https://m.dcinside.com/board/programming/2845093?recommend=1 첫 PR 머지됐다
https://m.dcinside.com/board/programming/2845107 파이썬 가상환경 어떤 거 씀?
https://m.dcinside.com/board/programming/2845118 모니터 암 샀는데 책상이 휨
https://m.dcinside.com/board/programming/2845121 러스트 소유권 드디어 이해함"
check "each post with its address and title" "[ \"\$(room_items | sort)\" = \"\$want\" ]"
check "the room is named after the gallery" "grep -qF '[구독] 이름 갱신: sub:$sub_id → 프로그래밍 갤러리' '$mobile/out.log'"
check "the first report announces nothing" "! grep -qF '[감시] 새 글' '$mobile/out.log'"
stop_app
check "the renamed subscription is saved" \
  "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); sys.exit(d['subs'][0]['name'] != '프로그래밍 갤러리')\" '$store'"

finish
