#!/usr/bin/env bash
# Tabs driven through the page bridge, with real pointer clicks.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

# --- tabs driven through the page bridge --------------------------------------------------
# page_runner --program runs the real program and evaluates the driver in
# "chrome"; the clicks are real pointer clicks into the tab's page.
tabs="$work/tabs"; mkdir -p "$tabs"
site_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$site_port" --bind 127.0.0.1 --directory "$root/tests/e2e/site" >"$tabs/site.log" 2>&1 &
pids+=("$!")
wait_for_port "$site_port"
XDG_DATA_HOME="$tabs" "$build/page_runner" --program --eval "window.__E2E_BASE__='http://127.0.0.1:$site_port';" \
  --script "$root/tests/e2e/driver_helpers.js" --script "$root/tests/e2e/tabs_driver.js" --seconds 400 >"$tabs/out.log" 2>"$tabs/err.log" &
APP_PID=$!
pids+=("$APP_PID")
# The active mobile tab is a 520-wide column at x 330 under the 52-high bar
# of a window centred at (370, 155): the page's link and button are at its top left.
# Each click waits for its target to be drawn (the other page has nothing
# there).
if wait_until 90 "grep -qF 'E2E ready-for-link' '$tabs/out.log'"; then
  wait_drawn 60x12+705+216; xdotool mousemove 710 222 click 1
fi
if wait_until 90 "grep -qF 'E2E ready-for-open' '$tabs/out.log'"; then
  wait_drawn 60x12+705+266; xdotool mousemove 710 272 click 1
  wait_until 60 "grep -qF 'E2E after-clicks' '$tabs/out.log'"
  import -window root "$artifacts/e2e-tabs.png" 2>/dev/null
fi
wait_until 240 "grep -qF 'E2E done' '$tabs/out.log'"
stop_app
t="$tabs/out.log"
# What the page told its own server it saw, decoded.
seen() { python3 -c 'import sys, urllib.parse; [print(urllib.parse.unquote(l)) for l in sys.stdin]' <"$tabs/site.log" | grep -F "GET /seen?$1"; }
check "tab_new opens content-1; its page reports title and icon" "grep -qF 'E2E opened 1:mobile:시험 페이지:icon active 1 overlay none' '$t'"
check "the site sees the mobile user agent and no bridge" "seen 'UA mobile COOKIE - BRIDGE undefined'"
check "a target=_blank link opens a tab" "grep -qF \"[새창] http://127.0.0.1:$site_port/other.html?from=blank → 탭 #2\" '$t'"
check "window.open with a user gesture opens a tab and the program goes on" "grep -qF \"[새창] http://127.0.0.1:$site_port/other.html?from=open → 탭 #3\" '$t' && grep -qF 'E2E done' '$t'"
check "new tabs keep the source tab's mode" "grep -qF 'E2E after-clicks 1:mobile:시험 페이지:icon,2:mobile:다른 페이지:icon,3:mobile:다른 페이지:icon active 3' '$t'"
check "toggle_desktop switches the tab's user agent" "grep -qF 'E2E toggled 1:pc:' '$t' && seen 'UA desktop COOKIE e2e=1'"
check "naver_logout deletes the cookies" "seen 'UA desktop COOKIE - BRIDGE undefined'"
check "a feed report or a log line from a tab changes nothing" "! grep -qF 'from-tab' '$t'"
check "the UI page received the state pushes" "grep -qF '[front] 상태 수신 · 탭 3 · 오버레이 none' '$t'"

finish
