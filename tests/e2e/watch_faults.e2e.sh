#!/usr/bin/env bash
# The watcher where the web is slow, fails or is hostile: boards that answer
# late, refuse and come back, and a watched page whose scripts and frames
# forge the watcher's reports. The program runs with the off-thread check on
# (scripts/test.sh builds it so) and is asked for the next cycle at once, so
# the cycles follow each other.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch_lib.sh"

# --- three boards: one good, one slow, one refused until late -----------------------
# The rotation is good, slow, refused, good, ...: each gets cycles 3 apart.
f="$work/faults"; mkdir -p "$f/kr.velmora.pallimo" "$f/good" "$f/slow" "$f/ref"
good_port=$(free_port); slow_port=$(free_port); ref_port=$(free_port)
python3 "$root/tests/e2e/board.py" 4 "$f/good/board.html" good
python3 "$root/tests/e2e/board.py" 3 "$f/slow/board.html" slow
python3 "$root/tests/e2e/board.py" 3 "$f/ref/board.html" ref
python3 -m http.server "$good_port" --bind 127.0.0.1 --directory "$f/good" >/dev/null 2>&1 &
pids+=("$!")
# The slow board answers after the longest a step waits for its commit.
python3 "$root/tests/e2e/slow_server.py" "$slow_port" "$f/slow" 60 >/dev/null 2>&1 &
pids+=("$!")
printf '{"rooms":{},"subs":[%s,%s,%s]}' \
  "{\"id\":\"good\",\"site\":\"dcinside\",\"url\":\"http://127.0.0.1:$good_port/board.html\",\"name\":\"좋은 곳\",\"mode\":\"all\"}" \
  "{\"id\":\"slow\",\"site\":\"dcinside\",\"url\":\"http://127.0.0.1:$slow_port/board.html\",\"name\":\"느린 곳\",\"mode\":\"all\"}" \
  "{\"id\":\"ref\",\"site\":\"dcinside\",\"url\":\"http://127.0.0.1:$ref_port/board.html\",\"name\":\"닫힌 곳\",\"mode\":\"all\"}" \
  >"$f/kr.velmora.pallimo/feed_store.json"
start_watching "$f"
# Two new posts on the good board before its second cycle, one before its
# third; the refused board's server starts before its third cycle.
wait_until 180 "cycle_started '$f' 3" && python3 "$root/tests/e2e/board.py" 6 "$f/good/board.html" good
wait_until 180 "cycle_started '$f' 5" && python3 "$root/tests/e2e/board.py" 7 "$f/good/board.html" good
if wait_until 180 "cycle_started '$f' 8"; then
  python3 -m http.server "$ref_port" --bind 127.0.0.1 --directory "$f/ref" >/dev/null 2>&1 &
  pids+=("$!")
fi
check "nine cycles ran, three for each board" "wait_until 180 \"cycle_started '$f' 10\""
kill "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null
cp "$f/out.log" "$artifacts/e2e-watch-faults.out.log"; cp "$f/err.log" "$artifacts/e2e-watch-faults.err.log"

cp "$f/kr.velmora.pallimo/feed_store.json" "$artifacts/e2e-watch-faults.store.json"
check "the good board's room holds its own 7 posts and the page's name ($(rooms_posts "$f" sub:good))" \
  "[ \"\$(rooms_posts '$f' sub:good)\" = '7|True|good 갤러리' ]"
check "the slow board filed nothing and kept its name" \
  "[ \"\$(store_query '$f' \"len(d['rooms'].get('sub:slow',{}).get('items',[])), d['subs'][1]['name']\")\" = '0|느린 곳' ]"
check "the refused board, once it answered, filed its own 3 posts and took its page's name ($(rooms_posts "$f" sub:ref))" \
  "[ \"\$(rooms_posts '$f' sub:ref)|\$(store_query '$f' \"d['subs'][2]['name']\")\" = '3|True|ref 갤러리|ref 갤러리' ]"
check "no post is filed twice" \
  "[ \"\$(store_query '$f' \"len({i['url'] for r in d['rooms'].values() for i in r['items']}) == sum(len(r['items']) for r in d['rooms'].values())\")\" = True ]"
announced=$(grep -F '[감시] 새 글:' "$f/out.log" | sort | tr '\n' '|')
check "only the posts that appeared later are announced ($announced)" \
  "[ '$announced' = '[감시] 새 글: [새 글] good 갤러리 · good 글 5번|[감시] 새 글: [새 글] good 갤러리 · good 글 6번|[감시] 새 글: [새 글] good 갤러리 · good 글 7번|' ]"
check "the slow board's cycles say it was still loading" \
  "[ \$(grep -cF \"[감시] sub:slow 읽지 못함 (http://127.0.0.1:$slow_port/board.html): 아직 불러오는 중\" '$f/err.log') -eq 3 ]"
check "the refused board's first cycles say why" \
  "[ \$(grep -c \"^\[감시\] sub:ref 읽지 못함 (http://127.0.0.1:$ref_port/board.html): .*[Cc]onnect\" '$f/err.log') -eq 2 ]"
check "no window or web view was touched off the event loop" "! grep -qF 'off the event-loop thread' '$f/err.log'"

# --- a watched page and a frame in it that forge reports --------------------------------
g="$work/forge"; mkdir -p "$g/kr.velmora.pallimo" "$g/site"
page_port=$(free_port); frame_port=$(free_port)
cp "$root/tests/e2e/forge/forger.js" "$root/tests/e2e/forge/frame.html" "$g/site/"
python3 "$root/tests/e2e/board.py" 3 "$g/site/board.html" forge
python3 - "$g/site/board.html" "$frame_port" <<'PY'
import sys
path, port = sys.argv[1], sys.argv[2]
page = open(path, encoding="utf-8").read()
page = page.replace("</body>", f'<script src="/forger.js"></script>\n'
                    f'<iframe src="http://127.0.0.1:{port}/frame.html"></iframe>\n</body>')
open(path, "w", encoding="utf-8").write(page)
PY
python3 -m http.server "$page_port" --bind 127.0.0.1 --directory "$g/site" >/dev/null 2>&1 &
pids+=("$!")
python3 -m http.server "$frame_port" --bind 127.0.0.1 --directory "$g/site" >"$g/frame.log" 2>&1 &
pids+=("$!")
# Written whole, as the program writes it, so that what it saves again can be
# compared byte for byte.
python3 - "$g/kr.velmora.pallimo/feed_store.json" "$page_port" <<'PY'
import json, sys
def item(id, url, title, kind):
    return {"id": id, "url": url, "title": title, "kind": kind, "body": "", "img": "", "meta": "",
            "ts": 1700000000, "read": False, "saved": False, "deleted": False}
def sub(id, url, name):
    return {"id": id, "site": "dcinside", "url": url, "name": name, "mode": "all", "keyword": "",
            "author": "", "min_comments": 0, "min_likes": 0, "min_views": 0}
store = {
    "rooms": {
        "cafeX": {"cid": "cafeX", "name": "우리 카페", "hidden": False,
                  "items": [item("cafeX/1", "https://cafe.naver.com/cafeX/1", "공지", "Board")]},
        "sub:other": {"cid": "sub:other", "name": "다른 게시판", "hidden": False,
                      "items": [item("https://o/1", "https://o/1", "글", "Etc")]},
    },
    "subs": [sub("forge", f"http://127.0.0.1:{sys.argv[2]}/board.html", ""),
             sub("other", "ftp://127.0.0.1/other", "다른 게시판")],
}
json.dump(store, open(sys.argv[1], "w"), ensure_ascii=False)
PY
others() {  # every room but the watched board's, and the other subscription, as JSON
  store_query "$g" "json.dumps([{k: v for k, v in d['rooms'].items() if k != 'sub:forge'}, d['subs'][1]], sort_keys=True)"
}
before=$(others)
start_watching "$g"
check "the forged page was watched for two cycles" "wait_until 150 \"cycle_started '$g' 3\""
kill "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null
check "the frame was loaded (so its forgeries were sent)" "grep -qF 'GET /frame.html' '$g/frame.log'"
check "every other room and subscription is byte for byte as it was" "[ \"\$(others)\" = '$before' ]"
cp "$g/kr.velmora.pallimo/feed_store.json" "$artifacts/e2e-watch-forged.store.json"
check "the watched board holds exactly the page's own 3 posts under the page's name" \
  "[ \"\$(store_query '$g' \"','.join(sorted(i['title'] for i in d['rooms']['sub:forge']['items'])), d['rooms']['sub:forge']['name']\")\" = 'forge 글 1번,forge 글 2번,forge 글 3번|forge 갤러리' ]"
check "no room was made by the forgeries" "[ \"\$(store_query '$g' \"','.join(sorted(d['rooms']))\")\" = 'cafeX,sub:forge,sub:other' ]"
check "the store stayed small ($(stat -c %s "$g/kr.velmora.pallimo/feed_store.json") bytes)" \
  "[ \$(stat -c %s '$g/kr.velmora.pallimo/feed_store.json') -lt 20000 ]"
check "nothing was announced" "! grep -qF '[감시] 새 글' '$g/out.log'"
check "no window or web view was touched off the event loop" "! grep -qF 'off the event-loop thread' '$g/err.log'"

finish
