#!/usr/bin/env bash
# The tray icon and the second instance.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

# Whether window $1's WM_STATE is $2 (Normal, Iconic).
has_state() { xprop -id "$1" WM_STATE 2>/dev/null | grep -qx "[[:space:]]*window state: $2"; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
# Whether the window manager lists window $1 among its windows (the list a
# task bar or dock shows).
in_window_list() {
  local w want
  want=$(printf '%d' "$1")
  for w in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
    [ "$(printf '%d' "$w")" = "$want" ] && return 0
  done
  return 1
}

# --- without a tray a close minimises ---------------------------------------------------
# A window manager that minimises, and no tray to show the icon: the
# desktop of a shell that shows no XEmbed icons.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
pids+=("$wm")
wait_until 30 "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
bare="$work/bare"; mkdir -p "$bare"
start_app "$bare"
wait_for_line "$bare/out.log" '[front] listen 등록 성공'
id=$(window_of "$APP_PID" 팔리모)
python3 "$root/tests/e2e/x_close.py" "$id"
check "without a tray a close minimises the window" "wait_until 30 'has_state $id Iconic'"
check "the minimised window stays in the window list, and the program runs on" \
  "in_window_list $id && ! ended $APP_PID"
# What a click on its entry in a task bar asks of the window manager.
xdotool windowactivate "$id" 2>/dev/null
check "activated from the window list it comes back" "wait_until 30 'has_state $id Normal && viewable $id'"
python3 "$root/tests/e2e/x_close.py" "$id"
wait_until 30 "has_state $id Iconic"
XDG_RUNTIME_DIR="$bare" XDG_DATA_HOME="$bare" timeout 10 "$build/Pallimo" >"$bare/second.log" 2>&1
check "a second launch brings the minimised window back" "wait_until 30 'has_state $id Normal && viewable $id'"
stop_app
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null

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
id=$(window_of "$APP_PID" 팔리모)
python3 "$root/tests/e2e/x_close.py" "$id"
check "with a tray a close hides the window" "wait_until 30 '! viewable $id' && ! ended $APP_PID"
xdotool mousemove 1904 16 click 1
check "a left click on the tray icon brings the hidden window back" "wait_until 30 'viewable $id'"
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
