#!/usr/bin/env bash
# The mouse's side buttons in a tab: back and forward through its history.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

side="$work/side"; mkdir -p "$side"
port=$(free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/tests/e2e/history" >"$side/site.log" 2>&1 &
pids+=("$!")
wait_for_port "$port"
XDG_RUNTIME_DIR="$side" XDG_DATA_HOME="$side" "$build/page_runner" --program \
  --eval "window.__E2E_BASE__='http://127.0.0.1:$port';" \
  --script "$root/tests/e2e/driver_helpers.js" --script "$root/tests/e2e/side_buttons_driver.js" \
  --seconds 300 >"$side/out.log" 2>"$side/err.log" &
APP_PID=$!
pids+=("$APP_PID")
out="$side/out.log"
# What the pages told their server of the buttons they were given.
saw() { grep -o "GET /saw?[a-z0-9-]*" "$side/site.log" | sed 's/GET \/saw?//' | sort | tr '\n' ' '; }
# The active mobile tab is a 520-wide column at x 330 under the 52-high bar
# of a window centred at (370, 155): (960, 500) is inside its page.
if wait_until 120 "grep -qF 'E2E ready-for-back page.html?b' '$out'"; then
  wait_drawn 40x40+940+480
  # A left click first, which the page must see, so that the side buttons'
  # silence below means something.
  xdotool mousemove 960 500 click 1
  wait_until 30 "grep -qF 'GET /saw?b-click-0' '$side/site.log'"
  xdotool click 8
  wait_until 60 "grep -qF 'E2E after-back' '$out'"
  xdotool click 9
  wait_until 60 "grep -qF 'E2E after-forward' '$out'"
fi
check "the back side button (8) goes back to the first page" "grep -qF 'E2E after-back page.html?a' '$out'"
check "the forward side button (9) goes forward again" "grep -qF 'E2E after-forward page.html?b' '$out'"
check "the pages see the left click and nothing of the side buttons ($(saw))" \
  "[ \"$(saw)\" = 'b-click-0 b-mousedown-0 b-mouseup-0 ' ]"
stop_app

finish
