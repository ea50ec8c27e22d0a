#!/usr/bin/env bash
# Addresses as the engine takes them: a page whose path is Hangul and whose
# query holds a blank and "|", a command URL with raw brackets, and history
# steps on a tab that has no history.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

site="$work/site"; mkdir -p "$site"
cat >"$site/한글.html" <<'HTML'
<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>한글 페이지</title></head>
<body><p>한글</p>
<script>
  // Brackets left raw, as a page may write them.
  setTimeout(function () { location.href = 'tl-cmd://log/?m=[hello]'; }, 300);
</script>
</body></html>
HTML
port=$(free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >"$work/server.log" 2>&1 &
pids+=("$!")
wait_for_port "$port"

# A second site, down until the tab has tried it.
down="$work/down"; mkdir -p "$down"; down_port=$(free_port)
printf '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>돌아온 페이지</title></head><body>다시</body></html>' >"$down/back.html"

data="$work/data"; mkdir -p "$data"
XDG_RUNTIME_DIR="$data" XDG_DATA_HOME="$data" "$build/page_runner" --program \
  --eval "window.__E2E_BASE__='http://127.0.0.1:$port'; window.__E2E_DOWN__='http://127.0.0.1:$down_port';" \
  --script "$root/tests/e2e/driver_helpers.js" --script "$root/tests/e2e/addresses_driver.js" --seconds 400 >"$data/out.log" 2>"$data/err.log" &
APP_PID=$!
pids+=("$APP_PID")
if wait_until 120 "grep -qF 'E2E ready-for-server' '$data/out.log'"; then
  python3 -m http.server "$down_port" --bind 127.0.0.1 --directory "$down" >"$work/down.log" 2>&1 &
  pids+=("$!")
fi
wait_until 180 "grep -qF 'E2E done' '$data/out.log'"
stop_app

o="$data/out.log"
cp "$o" "$artifacts/e2e-addresses.out.log"; cp "$data/err.log" "$artifacts/e2e-addresses.err.log"
engine_form="http://127.0.0.1:$port/%ED%95%9C%EA%B8%80.html?q=a%20b|c"
check "the server is asked for the percent-encoded Hangul path" \
  "grep -qF 'GET /%ED%95%9C%EA%B8%80.html?q=a%20b|c HTTP' '$work/server.log'"
check "the tab loads it and the state carries the engine's form of the address" \
  "grep -qF 'E2E loaded $engine_form 한글 페이지' '$o'"
check "a page's own log line, raw brackets and all, prints nothing" "! grep -qF '[hello]' '$o'"
check "back and forward on a tab without history print nothing and stay" \
  "grep -qF 'E2E stepped $engine_form' '$o' && ! grep -qF 'nav 실패' '$data/err.log'"
check "a tab whose server is down keeps the address it tried" \
  "grep -qF 'E2E down http://127.0.0.1:$down_port/back.html' '$o'"
check "once the server is up, a reload loads the page" \
  "grep -qF 'E2E reloaded http://127.0.0.1:$down_port/back.html 돌아온 페이지' '$o' && grep -qF 'GET /back.html' '$work/down.log'"
finish
