#!/usr/bin/env bash
# Tabs driven through the page bridge, with real pointer clicks; desktop
# launchers made from tabs beside the user's own files of the same names.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/driven_program.sh"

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

# --- desktop launchers beside the user's own ----------------------------------------------
# The desktop folder is the one user-dirs.dirs names; the user keeps launchers
# there under the names the tabs' titles give, and a link planted under the
# next free name leads to a file of theirs.
data="$work/launch"; home="$data/home"; desk="$home/바탕 화면"; mkdir -p "$desk" "$home/.config"
echo 'XDG_DESKTOP_DIR="$HOME/바탕 화면"' >"$home/.config/user-dirs.dirs"
for name in Firefox org.gnome.Nautilus; do
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n' "$name" "${name,,}" >"$desk/$name.desktop"
  cp "$desk/$name.desktop" "$data/$name.users"
done
printf 'export KEEP=1\n' >"$home/.profile"
ln -s "$home/.profile" "$desk/org.gnome.Nautilus (2).desktop"
pages="$data/site"; mkdir -p "$pages"
printf '<!doctype html><title>Firefox - Mozilla</title>firefox\n' >"$pages/firefox.html"
printf '<!doctype html><title>org.gnome.Nautilus</title>nautilus\n' >"$pages/nautilus.html"
pages_port=$(free_port)
python3 -m http.server "$pages_port" --bind 127.0.0.1 --directory "$pages" >"$data/site.log" 2>&1 &
pids+=("$!")
wait_for_port "$pages_port"
start_driven "$data" "$home" "http://127.0.0.1:$pages_port" 200 "$root/tests/e2e/shortcut_driver.js"
wait_until 120 "grep -qF 'E2E done' '$data/out.log'"
stop_app
cp "$data/out.log" "$artifacts/e2e-launchers.out.log"
made=$(grep -oP 'E2E shortcut \K.*' "$data/out.log" | tr '\n' '|')
check "the user's own launchers are left as they were" \
  "cmp -s '$desk/Firefox.desktop' '$data/Firefox.users' && cmp -s '$desk/org.gnome.Nautilus.desktop' '$data/org.gnome.Nautilus.users'"
check "each launcher takes the next free name, and the second of a name replaces ours ($made)" \
  "[ '$made' = '$desk/Firefox (2).desktop|$desk/Firefox (2).desktop|$desk/org.gnome.Nautilus (3).desktop|$desk/org.gnome.Nautilus (3).desktop|' ]"
check "the planted link is still a link and its target intact" \
  "[ -L '$desk/org.gnome.Nautilus (2).desktop' ] && [ \"\$(cat '$home/.profile')\" = 'export KEEP=1' ]"
check "our launchers are valid, executable, start the program on the tab's address and say they are ours" \
  "desktop-file-validate '$desk/Firefox (2).desktop' && [ -x '$desk/Firefox (2).desktop' ] &&
   grep -qF -- '\"--site\" \"http://127.0.0.1:$pages_port/firefox.html\"' '$desk/Firefox (2).desktop' &&
   grep -qx 'X-Pallimo-Launcher=true' '$desk/org.gnome.Nautilus (3).desktop'"
check "nothing else is on the desktop" "[ \$(ls -A '$desk' | wc -l) -eq 5 ]"

finish
