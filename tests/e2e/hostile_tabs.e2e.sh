#!/usr/bin/env bash
# A hostile site in a tab, with real clicks and a real drag: downloads that
# name an existing file or a path, a window.open loop after one click, new
# windows of other schemes and without the user, a link dropped on the top
# bar, a flood of our log, a cross-origin frame speaking for its tab, and
# the page's ways to our own page.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/driven_program.sh"

site="$work/site"; mkdir -p "$site"
cp "$root/tests/e2e/hostile/hostile.html" "$root/tests/e2e/hostile/frame.html" \
  "$root/tests/e2e/hostile/own.html" "$root/tests/e2e/site/other.html" "$site/"
port=$(free_port); frame_port=$(free_port)
sed -i "s#FRAME_ORIGIN#http://127.0.0.1:$frame_port#" "$site/hostile.html"
python3 "$root/tests/e2e/hostile/site_server.py" "$port" "$site" 2>"$work/site.log" &
pids+=("$!")
python3 -m http.server "$frame_port" --bind 127.0.0.1 --directory "$site" >"$work/frame.log" 2>&1 &
pids+=("$!")

# A home without user-dirs.dirs: downloads go to ~/Downloads, where the
# user already keeps a report.txt.
data="$work/data"; home="$data/home"; mkdir -p "$home/Downloads"
printf 'the user'"'"'s own report\n' >"$home/Downloads/report.txt"
wait_for_port "$port"; wait_for_port "$frame_port"
start_driven "$data" "$home" "http://127.0.0.1:$port" 400 "$root/tests/e2e/hostile_driver.js"
o="$data/out.log"

# The tab is the mobile column at x 700, under the bar at y 207: each button
# is 10 in and 15 down from its top. A click waits for the button to be
# drawn, and then for what the program says it made of the click.
click_at() { wait_drawn "60x10+$(($1 - 15))+$(($2 - 5))"; xdotool mousemove "$1" "$2" click 1; }
refused() { wait_until 30 "grep -qF '[새창] 탭 생성 실패: 주소가 올바르지 않습니다: $1' '$data/err.log'"; }
mark() { click_at 720 562; }
if wait_until 90 "grep -qF 'E2E ready-for-flood' '$o'"; then
  click_at 720 232
fi
if wait_until 90 "grep -qF 'E2E ready-for-schemes' '$o'"; then
  click_at 720 282; refused file:///etc/passwd
  click_at 720 332; refused pallimo://app/index.html
  click_at 720 382; refused smb://127.0.0.1/share
fi
if wait_until 90 "grep -qF 'E2E ready-for-drag' '$o'"; then
  # Grab the link and drop it on the top bar, away from the address field,
  # at a hand's pace: the toolkit starts a drag only from motion it has
  # seen in steps. The drop shows nothing; the click on "mark" after it
  # reaches the program behind it.
  wait_drawn 60x10+705+427
  xdotool mousemove 720 432 mousedown 1; sleep 0.3
  for x in 730 760 800 900 1000 1100 1200; do xdotool mousemove "$x" 300; sleep 0.1; done
  xdotool mousemove 1500 180; sleep 0.3; xdotool mousemove 1510 181; sleep 0.5
  xdotool mouseup 1
  import -window root "$artifacts/e2e-hostile-after-drag.png" 2>/dev/null
  mark
fi
for i in 1 2 3 4 5; do
  wait_until 90 "grep -qF 'E2E download $i' '$o'" || break
  wait_until 60 "[ \$(grep -cE '^\[내려받기\] (저장|실패)' '$o') -ge $i ]"
  mark
done
# Our own page by a link, a location change and a redirect of the page,
# and in two frames (see own.html).
if wait_until 90 "grep -qF 'E2E ready-for-own' '$o'"; then
  click_at 720 232; mark
  click_at 720 282; mark
  click_at 720 332; wait_until 30 "grep -q 'GET /to-own HTTP' '$work/site.log'"; mark
fi
wait_until 90 "grep -qF 'E2E done' '$o'"
stop_app
cp "$o" "$artifacts/e2e-hostile.out.log"; cp "$data/err.log" "$artifacts/e2e-hostile.err.log"
cp "$work/site.log" "$artifacts/e2e-hostile.site.log"

dl="$home/Downloads"
check "the file already in the download folder is intact" \
  "[ \"\$(cat '$dl/report.txt')\" = \"the user's own report\" ]"
check "its namesake download got a free name" \
  "[ \"\$(cat '$dl/report (1).txt')\" = 'from the site: /dl/report.txt' ]"
check "a name with slashes and dots is saved in the folder, as one name" \
  "[ \"\$(cat '$dl/_.._escaped_evil.sh')\" = 'from the site: /dl/slash' ] && [ ! -e '$home/escaped' ] && [ ! -e '$data/escaped' ]"
check "a leading dot doesn't hide the file" "[ -f '$dl/bashrc' ] && [ ! -e '$dl/.bashrc' ] && [ ! -e '$home/.bashrc' ]"
check "an over-long name is cut to fit" \
  "[ \$(ls '$dl' | awk '{ if (length(\$0) > 200) n++ } END { print n + 0 }') -eq 1 ] && ls '$dl' | grep -q '가\.txt$'"
check "a name with an encoded slash stays one name" "[ -f '$dl/보고_서.txt' ]"
check "every download says where it went ($(grep -c '^\[내려받기\] 저장: ' "$o") lines)" \
  "[ \$(grep -c '^\[내려받기\] 저장: $dl/' '$o') -eq 5 ]"
# The engine's and the desktop's own files aside, nothing new outside the
# download folder.
outside=$(find "$home" "$data" -newer "$home/Downloads/report.txt" -type f ! -path "$dl/*" \
  ! -path "$home/.cache/*" ! -path "$home/.dbus/*" ! -path "$data/page_runner/*" ! -name '*.log' | tr '\n' ' ')
check "nothing was written outside the download folder ($outside)" "[ -z '$outside' ]"
check "the network process lives on: a page loads after the downloads" "grep -qF 'E2E after-downloads 1:다른 페이지' '$o'"
check "one click opens one tab, whatever the page's loop asks" \
  "grep -qF 'E2E after-flood 2 tabs' '$o' && [ \$(grep -c '^\[새창\] .*flood=' '$o') -eq 1 ]"
check "a window the user didn't ask for opens nothing" "! grep -qF 'unasked' '$o'"
check "file:, pallimo: and smb: windows are refused with the failure line" \
  "grep -qF '[새창] 탭 생성 실패: 주소가 올바르지 않습니다: file:///etc/passwd' '$data/err.log' &&
   grep -qF '[새창] 탭 생성 실패: 주소가 올바르지 않습니다: pallimo://app/index.html' '$data/err.log' &&
   grep -qF '[새창] 탭 생성 실패: 주소가 올바르지 않습니다: smb://127.0.0.1/share' '$data/err.log' &&
   grep -qF 'E2E after-schemes 2 tabs' '$o'"
check "a link dropped on the top bar leaves chrome on our own page" \
  "grep -qF 'E2E after-drag pallimo://app/index.html 2 tabs' '$o'"
check "the page's flood of our log prints nothing" "! grep -qF 'FORGED' '$o' '$data/err.log'"
check "a frame neither names its tab nor reloads it" \
  "grep -qF 'E2E titles 1:다른 페이지,2:다른 페이지' '$o' && ! grep -qF 'FRAME-TITLE' '$o' &&
   [ \$(grep -c 'GET /hostile.html' '$work/site.log') -eq 1 ]"
check "no link, location change, redirect or frame takes the tab to our own page" \
  "grep -qF 'E2E after-own 1 http://127.0.0.1:$port/own.html 자기 페이지 · mark 3 · blank,blank' '$o' &&
   grep -q 'GET /to-own?frame HTTP' '$work/site.log'"
check "no window or web view was touched off the event loop" "! grep -qF 'off the event-loop thread' '$data/err.log'"

finish
