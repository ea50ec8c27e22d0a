#!/usr/bin/env bash
# Scripts in the real engine: our own pages with their bridge and policy,
# and outside pages, loaded by page_runner under a private Xvfb. Fixture
# pages come from a local HTTP server, as real sites would serve them.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
runner="$build/page_runner"
. "$root/scripts/xvfb.sh"
start_xvfb --private || exit 1

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here/fixtures" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; [ -n "$XVFB_PID" ] && kill $XVFB_PID 2>/dev/null' EXIT
for _ in $(seq 1 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/plain.html')" 2>/dev/null && break
  sleep 0.1
done

passed=0
failed=0
expect() {  # name, expected output, runner args...
  local name="$1" want="$2"; shift 2
  local got
  got=$("$runner" "$@" 2>/dev/null | grep -v '^tl-cmd://done')
  if [ "$got" = "$want" ]; then
    echo "ok - $name"; passed=$((passed + 1))
  else
    echo "not ok - $name"; echo "  want: $want"; echo "  got:  $got"; failed=$((failed + 1))
  fi
}
enc() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="-_.!~*()\x27"))' "$1"; }

port_js="window.__FIXTURE_PORT__ = $port;"
expect "chrome: bridge answers, listen allowed, policy enforced" \
  "tl-cmd://log/?m=$(enc 'bridge:object|invoke:rejected:Command no_such_command not found|listen:ok|http-img:blocked|data-img:loaded|inline-script:refused')" \
  --app index.html --label chrome --eval "$port_js" --script "$here/bridge_checks.js" --seconds 90
if [ -f "$root/web/toast.html" ]; then
  expect "toast: bridge answers, listen refused" \
    "tl-cmd://log/?m=$(enc 'bridge:object|invoke:rejected:Command no_such_command not found|listen:refused|http-img:blocked|data-img:loaded|inline-script:refused')" \
    --app toast.html --label toast --eval "$port_js" --script "$here/bridge_checks.js" --seconds 90
fi
data="$(mktemp -d)"
python3 "$here/bridge_data.py" "$data"
expect "chrome: replies and events arrive as data, 5 MB and odd characters intact" \
  "tl-cmd://log/?m=$(enc 'big-reply:intact|odd-reply:intact|big-event:intact|odd-event:intact|failure:intact')" \
  --app index.html --label chrome --reply "big=$data/big.json" --reply "odd=$data/odd.json" \
  --script "$here/bridge_data_checks.js" --seconds 60
rm -rf "$data"
expect "chrome: the page's own confirmation, Escape cancels" \
  "tl-cmd://log/?m=$(enc 'shown:true|title:팔리모|buttons:취소,확인|lines:2|focus:ask-ok|escape:cancelled|cancel:cancelled|ok:confirmed')" \
  --app index.html --label chrome --script "$here/dialog_checks.js" --seconds 15
expect "a page from the web in a tab has no bridge" \
  "tl-cmd://log/?m=$(enc 'bridge:undefined|handler:undefined')" \
  --url "http://127.0.0.1:$port/plain.html" --label content-1 --script "$here/outside_checks.js" --seconds 90
expect "a page from the web in chrome's place has no bridge either" \
  "tl-cmd://log/?m=$(enc 'bridge:undefined|handler:undefined')" \
  --url "http://127.0.0.1:$port/plain.html" --label chrome --script "$here/outside_checks.js" --seconds 90
# The engine's page menu: our own pages keep only a text field's editing
# (no back, forward or reload of the UI itself); a site in a tab keeps all.
page_menus=(--menu back,forward,stop,reload --menu back,forward,-,copy,-,reload,-,inspect
  --menu cut,copy,paste,delete,-,select-all,-,input-methods,unicode
  --menu -,open-link,copy-image,-,-,guess,learn-spelling,-)
own_menus="$(printf '%s\n' 'menu:none' 'menu:copy shown' \
  'menu:cut,copy,paste,delete,-,select-all,-,input-methods,unicode shown' 'menu:guess,learn-spelling shown')"
expect "chrome: the page menu keeps only editing" "$own_menus" \
  --app index.html --label chrome "${page_menus[@]}" --seconds 60
if [ -f "$root/web/toast.html" ]; then
  expect "toast: the page menu keeps only editing" "$own_menus" \
    --app toast.html --label toast "${page_menus[@]}" --seconds 60
fi
expect "a page from the web in a tab keeps the engine's whole menu" \
  "$(printf '%s\n' 'menu:back,forward,stop,reload shown' 'menu:back,forward,-,copy,-,reload,-,inspect shown')" \
  --url "http://127.0.0.1:$port/plain.html" --label content-1 "${page_menus[@]:0:4}" --seconds 60
# The watcher's page scripts on fixture pages of the watched sites.
if [ -f "$here/watch_scripts.sh" ]; then
  . "$here/watch_scripts.sh"
  . "$here/watch_isolation.sh"
  . "$here/watch_animations.sh"
fi

echo "pages: $passed passed, $failed failed"
# The feed home's rendering in the engine the program ships with, next to
# the Chromium figures of tests/web. A missed target (exit 3) is printed
# with its figures; it fails the layer only with PALLIMO_UI_BENCH_STRICT=1,
# since a shared machine's load moves the figures. A bench that could not
# run fails the layer.
bench=0
bash "$here/ui_bench.sh"
rc=$?
if [ "$rc" -eq 3 ] && [ "${PALLIMO_UI_BENCH_STRICT:-0}" != 1 ]; then
  echo "ui bench: a target was missed (figures above); PALLIMO_UI_BENCH_STRICT=1 makes that fail the layer"
elif [ "$rc" -ne 0 ]; then
  bench=1
fi
[ "$failed" -eq 0 ] && [ "$bench" -eq 0 ]
