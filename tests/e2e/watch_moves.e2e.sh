#!/usr/bin/env bash
# The watcher on boards as the web serves them: one whose picture never
# answers (its load never finishes), one that moves itself on by script and
# one by a meta refresh, each first showing a page of another board's posts,
# and one whose frame from another site tries to take the page elsewhere. Each is
# read on its first visit, with its own posts and its page's name.
# The program is asked for the next cycle at once, so the cycles follow
# each other.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch_lib.sh"

m="$work/moves"; mkdir -p "$m/kr.velmora.pallimo" "$m/site" "$m/hang"
site_port=$(free_port); hang_port=$(free_port); frame_port=$(free_port)
: >"$m/hang/pic.png"
python3 "$root/tests/e2e/slow_server.py" "$hang_port" "$m/hang" 3600 >/dev/null 2>&1 &
pids+=("$!")
python3 "$root/tests/e2e/board.py" 4 "$m/site/hang.html" hang
python3 "$root/tests/e2e/board.py" 3 "$m/site/script.html" script
python3 "$root/tests/e2e/board.py" 5 "$m/site/refresh.html" refresh
# The pages each board's address shows first: another board's posts, and
# the move on to the board's own list a moment after they are in.
python3 "$root/tests/e2e/board.py" 2 "$m/site/script-first.html" elsewhere
python3 "$root/tests/e2e/board.py" 2 "$m/site/refresh-first.html" elsewhere
python3 "$root/tests/e2e/board.py" 2 "$m/site/elsewhere.html" elsewhere
python3 "$root/tests/e2e/board.py" 3 "$m/site/framed.html" framed
python3 - "$m/site" "$hang_port" "$site_port" "$frame_port" <<'PY'
import sys
site, hang_port, site_port, frame_port = sys.argv[1:5]
def edit(name, old, new):
    path = f"{site}/{name}"
    page = open(path, encoding="utf-8").read()
    assert old in page
    open(path, "w", encoding="utf-8").write(page.replace(old, new, 1))
edit("hang.html", "</body>", f'<img src="http://127.0.0.1:{hang_port}/pic.png" width="80" height="80">\n</body>')
edit("script-first.html", "</body>",
     "<script>setTimeout(function () { location.replace('/script.html'); }, 1500);</script>\n</body>")
edit("refresh-first.html", "<head>", '<head><meta http-equiv="refresh" content="2;url=/refresh.html">')
edit("framed.html", "</body>", f'<iframe src="http://127.0.0.2:{frame_port}/buster.html"></iframe>\n</body>')
open(f"{site}/buster.html", "w").write(
    "<!DOCTYPE html><script>setTimeout(function () { try { top.location.href = "
    f"'http://127.0.0.2:{frame_port}/elsewhere.html'; }} catch (e) {{}} "
    "new Image().src = '/tried.png'; }, 1500);</script>")
PY
python3 -m http.server "$frame_port" --bind 127.0.0.2 --directory "$m/site" >"$m/frame.log" 2>&1 &
pids+=("$!")
python3 -m http.server "$site_port" --bind 127.0.0.1 --directory "$m/site" >"$m/site.log" 2>&1 &
pids+=("$!")
python3 - "$m/kr.velmora.pallimo/feed_store.json" "$site_port" <<'PY'
import json, sys
def sub(id, page, name):
    return {"id": id, "site": "dcinside", "url": f"http://127.0.0.1:{sys.argv[2]}/{page}",
            "name": name, "mode": "all"}
json.dump({"rooms": {}, "subs": [sub("hang", "hang.html", "멈춘 곳"),
                                 sub("script", "script-first.html", "옮기는 곳"),
                                 sub("refresh", "refresh-first.html", "새로 고치는 곳"),
                                 sub("framed", "framed.html", "액자 속")]},
          open(sys.argv[1], "w"), ensure_ascii=False)
PY

start_watching "$m"
check "each board was visited once" "wait_until 180 \"cycle_started '$m' 5\""
# The fifth cycle's step is the picture board's second visit: stop before it files.
kill "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null
cp "$m/out.log" "$artifacts/e2e-watch-moves.out.log"; cp "$m/err.log" "$artifacts/e2e-watch-moves.err.log"
cp "$m/kr.velmora.pallimo/feed_store.json" "$artifacts/e2e-watch-moves.store.json"
check "the picture was asked for and never answered" "grep -qF 'GET /hang.html' '$m/site.log'"
check "the board whose picture never answers holds its own 4 posts under its page's name ($(rooms_posts "$m" sub:hang))" \
  "[ \"\$(rooms_posts '$m' sub:hang)|\$(store_query '$m' \"d['subs'][0]['name']\")\" = '4|True|hang 갤러리|hang 갤러리' ]"
check "the board that moves itself on by script holds its own 3 posts under its page's name ($(rooms_posts "$m" sub:script))" \
  "[ \"\$(rooms_posts '$m' sub:script)|\$(store_query '$m' \"d['subs'][1]['name']\")\" = '3|True|script 갤러리|script 갤러리' ]"
check "the board that moves itself on by a meta refresh holds its own 5 posts under its page's name ($(rooms_posts "$m" sub:refresh))" \
  "[ \"\$(rooms_posts '$m' sub:refresh)|\$(store_query '$m' \"d['subs'][2]['name']\")\" = '5|True|refresh 갤러리|refresh 갤러리' ]"
check "the board whose frame tries to take the page elsewhere holds its own 3 posts under its page's name ($(rooms_posts "$m" sub:framed))" \
  "[ \"\$(rooms_posts '$m' sub:framed)|\$(store_query '$m' \"d['subs'][3]['name']\")\" = '3|True|framed 갤러리|framed 갤러리' ]"
check "the frame tried to take the page elsewhere" "grep -qF 'GET /tried.png' '$m/frame.log'"
check "the pages they moved on from were loaded" \
  "grep -qF 'GET /script-first.html' '$m/site.log' && grep -qF 'GET /script.html' '$m/site.log' && grep -qF 'GET /refresh.html' '$m/site.log'"
check "no room was made for the pages they moved on from" \
  "[ \"\$(store_query '$m' \"','.join(sorted(d['rooms']))\")\" = 'sub:framed,sub:hang,sub:refresh,sub:script' ]"
check "no step failed ($(grep -F '[감시]' "$m/err.log" | head -3 | tr '\n' ' '))" "! grep -qF '읽지 못함' '$m/err.log'"
check "nothing was announced" "! grep -qF '[감시] 새 글' '$m/out.log'"
check "no window or web view was touched off the event loop" "! grep -qF 'off the event-loop thread' '$m/err.log'"

finish
