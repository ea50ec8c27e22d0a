#!/usr/bin/env bash
# The tray icon and the second instance.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

# --- the tray and the second instance ---------------------------------------------------
# trayer is an XEmbed tray at the top right; its one icon sits at (1904, 16)
# and the menu opens below it.
start_tray
single="$work/single"; mkdir -p "$single/site"
cp "$root/tests/e2e/site/page.html" "$single/site/"
single_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$single_port" --bind 127.0.0.1 --directory "$single/site" >"$single/http.log" 2>&1 &
pids+=("$!")
start_app "$single"
main_window_geometry >/dev/null
# The page logs each state push only once it listens.
wait_for_line "$single/out.log" '[front] listen 등록 성공'
wait_tray_icon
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
# The menu opens below the icon, over the bare screen: wait for it to be
# drawn before choosing 종료.
xdotool mousemove 1904 16 click 3
wait_drawn 40x10+1805+57
xdotool mousemove 1825 62 click 1
quit_exit=124
end=$((SECONDS + 60))
while [ $SECONDS -lt $end ]; do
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

finish
