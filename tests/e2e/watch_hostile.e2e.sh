#!/usr/bin/env bash
# The watcher on boards that try to stop or fool it: dialogs (alert,
# confirm, prompt, the question before leaving), a page whose pagehide
# handler blocks for 25 s, moves to another site by script, refresh, HTTP
# 302 and a frame, and a board whose first answer stalls after its head.
# Every board after a hostile one is read in its own cycle; another site's
# posts are never filed; nothing old is announced.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/watch_lib.sh"

h="$work/hostile"; mkdir -p "$h/kr.velmora.pallimo" "$h/site" "$h/other"
port=$(free_port); other_port=$(free_port)
elsewhere="http://127.0.0.2:$other_port/elsewhere.html"
python3 "$root/tests/e2e/board.py" 4 "$h/other/elsewhere.html" FAKE-hop
for b in alert confirm prompt unload pagehide script refresh framed; do
  python3 "$root/tests/e2e/board.py" 3 "$h/site/$b.html" "$b"
done
for n in 1 2 3 4 5; do python3 "$root/tests/e2e/board.py" 2 "$h/site/plain$n.html" "plain$n"; done
python3 - "$h/site" "$elsewhere" <<'PY'
import sys
site, elsewhere = sys.argv[1:3]
def edit(name, old, new):
    path = f"{site}/{name}"
    page = open(path, encoding="utf-8").read()
    assert old in page
    open(path, "w", encoding="utf-8").write(page.replace(old, new, 1))
def script(name, code):
    edit(name, "</body>", f"<script>{code}</script>\n</body>")
later = "setTimeout(function () {{ {} }}, 1000);"
script("alert.html", later.format("alert('삭제된 갤러리입니다');"))
script("confirm.html", later.format("if (confirm('로그인할까요?')) location.href = '/confirmed.html';"))
script("prompt.html", later.format("if (prompt('비밀번호') !== null) location.href = '/prompted.html';"))
script("unload.html", "addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = '떠날까요?'; return '떠날까요?'; });")
script("pagehide.html", "addEventListener('pagehide', function () { var t = Date.now(); while (Date.now() - t < 25000) {} });")
script("script.html", later.format(f"location.replace('{elsewhere}');"))
edit("refresh.html", "<head>", f'<head><meta http-equiv="refresh" content="1;url={elsewhere}">')
edit("framed.html", "</body>", '<iframe src="/mover.html"></iframe>\n</body>')
open(f"{site}/mover.html", "w").write(
    f"<!DOCTYPE html><script>setTimeout(function () {{ top.location.href = '{elsewhere}'; }}, 1000);</script>")
PY
python3 -m http.server "$other_port" --bind 127.0.0.2 --directory "$h/other" >"$h/other.log" 2>&1 &
pids+=("$!")
python3 "$root/tests/e2e/hostile_boards.py" 127.0.0.1 "$port" "$h/site" "$elsewhere" 25 >"$h/site.log" 2>&1 &
pids+=("$!")
python3 - "$h/kr.velmora.pallimo/feed_store.json" "$port" <<'PY'
import json, sys
def sub(id, page):
    return {"id": id, "site": "dcinside", "url": f"http://127.0.0.1:{sys.argv[2]}/{page}",
            "name": f"{id} 게시판", "mode": "all"}
order = ["alert", "plain1", "confirm", "plain2", "prompt", "plain3", "unload", "plain4",
         "pagehide", "plain5", "script", "refresh", "framed", "hop302"]
json.dump({"rooms": {}, "subs": [sub(b, b if b == "hop302" else b + ".html") for b in order]},
          open(sys.argv[1], "w"), ensure_ascii=False)
PY
wait_for_port "$port"
wait_until 30 "python3 -c 'import socket; socket.create_connection((\"127.0.0.2\", $other_port), 1).close()'"

start_watching "$h"
check "every board was visited once" "wait_until 420 \"cycle_started '$h' 15\""
kill "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null
cp "$h/out.log" "$artifacts/e2e-watch-hostile.out.log"; cp "$h/err.log" "$artifacts/e2e-watch-hostile.err.log"
cp "$h/kr.velmora.pallimo/feed_store.json" "$artifacts/e2e-watch-hostile.store.json"
for b in alert confirm prompt unload; do
  check "the $b board is read despite its dialog ($(rooms_posts "$h" "sub:$b"))" \
    "[ \"\$(rooms_posts '$h' sub:$b)\" = '3|True|$b 갤러리' ]"
done
check "no dialog was answered as a user who leaves" \
  "! grep -qE 'GET /(confirmed|prompted).html' '$h/site.log'"
for n in 1 2 3 4 5; do
  check "the board after a hostile one is read in its own cycle ($(rooms_posts "$h" "sub:plain$n"))" \
    "[ \"\$(rooms_posts '$h' sub:plain$n)\" = '2|True|plain$n 갤러리' ] && ! grep -qF 'sub:plain$n 읽지 못함' '$h/err.log'"
done
for b in script refresh framed hop302; do
  check "the board that moves to another site by $b files nothing and keeps its name" \
    "[ \"\$(store_query '$h' \"'sub:$b' in d['rooms'], [s['name'] for s in d['subs'] if s['id'] == '$b'][0]\")\" = 'False|$b 게시판' ]"
  check "its line names where it went" \
    "grep -qF \"[감시] sub:$b 읽지 못함 (\" '$h/err.log' && grep -F \"[감시] sub:$b 읽지 못함 (\" '$h/err.log' | grep -qF '다른 주소로 이동: $elsewhere'"
done
check "the other site was reached (so the moves were made)" "grep -qF 'GET /elsewhere.html' '$h/other.log'"
check "no room holds another site's posts" "! grep -qF 'FAKE-hop' '$h/kr.velmora.pallimo/feed_store.json'"
check "nothing was announced" "! grep -qF '[감시] 새 글' '$h/out.log'"
check "no window or web view was touched off the event loop" "! grep -qF 'off the event-loop thread' '$h/err.log'"

# --- boards whose document arrives late ------------------------------------------------
# One whose first answer stalls after its head; one whose head holds
# blocking scripts of a slow host (as real boards' heads do). Both put
# their list in by an animation frame once parsed.
s="$work/slowhead"; mkdir -p "$s/kr.velmora.pallimo" "$s/site" "$s/slow"
slow_port=$(free_port); scripts_port=$(free_port)
python3 "$root/tests/e2e/board.py" 5 "$s/site/slowhead.html" slowhead
python3 "$root/tests/e2e/board.py" 2 "$s/site/plain.html" plain
python3 "$root/tests/e2e/board.py" 4 "$s/site/slowscripts.html" slowscripts
echo "window.slow = (window.slow || 0) + 1;" >"$s/slow/head.js"
python3 - "$s/site/slowscripts.html" "$scripts_port" <<'PY'
import sys
path, port = sys.argv[1], sys.argv[2]
page = open(path, encoding="utf-8").read()
scripts = "".join(f'<script src="http://127.0.0.1:{port}/head.js?{n}"></script>' for n in range(4))
open(path, "w", encoding="utf-8").write(page.replace("</head>", scripts + "</head>", 1))
PY
python3 "$root/tests/e2e/hostile_boards.py" 127.0.0.1 "$slow_port" "$s/site" "$elsewhere" 25 >"$s/site.log" 2>&1 &
pids+=("$!")
python3 "$root/tests/e2e/slow_server.py" "$scripts_port" "$s/slow" 20 >/dev/null 2>&1 &
pids+=("$!")
python3 - "$s/kr.velmora.pallimo/feed_store.json" "$slow_port" <<'PY'
import json, sys
def sub(id, name):
    return {"id": id, "site": "dcinside", "url": f"http://127.0.0.1:{sys.argv[2]}/{id}.html",
            "name": name, "mode": "all"}
json.dump({"rooms": {}, "subs": [sub("slowhead", "느린 머리"), sub("plain", "보통"),
                                 sub("slowscripts", "느린 스크립트")]},
          open(sys.argv[1], "w"), ensure_ascii=False)
PY
wait_for_port "$slow_port"; wait_for_port "$scripts_port"
start_watching "$s"
check "each late board was visited twice" "wait_until 420 \"cycle_started '$s' 7\""
kill "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null
cp "$s/out.log" "$artifacts/e2e-watch-slowhead.out.log"; cp "$s/err.log" "$artifacts/e2e-watch-slowhead.err.log"
check "the stalled board's first visit read the whole list ($(rooms_posts "$s" sub:slowhead))" \
  "[ \"\$(rooms_posts '$s' sub:slowhead)\" = '5|True|slowhead 갤러리' ]"
check "the board with slow head scripts was read whole ($(rooms_posts "$s" sub:slowscripts))" \
  "[ \"\$(rooms_posts '$s' sub:slowscripts)\" = '4|True|slowscripts 갤러리' ] && ! grep -qF 'sub:slowscripts 스캔 0건' '$s/out.log'"
check "no post that was on a list from the start is announced" "! grep -qF '[감시] 새 글' '$s/out.log'"
check "the board after the stalled one was read in its own cycle" \
  "[ \"\$(rooms_posts '$s' sub:plain)\" = '2|True|plain 갤러리' ]"
finish
