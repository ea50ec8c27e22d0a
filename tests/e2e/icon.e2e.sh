#!/usr/bin/env bash
# The program's icon on its windows, in the tray, on its launchers and
# notifications; emoji drawn as glyphs in the saved collection.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
py=/usr/bin/python3; [ -x "$py" ] || py=python3

has_icon() { [ -n "$1" ] && xprop -id "$1" _NET_WM_ICON | grep -qF 'Icon (16 x 16)'; }
# How far the 32-pixel icon file is from the best-matching spot of a
# screenshot (RMSE, 0 to 1), the icon laid on the tray's own background.
icon_distance() {
  local shot="$1" bg
  bg=$(convert "$shot" -format '%[pixel:p{39,0}]' info:)
  convert "$root/icons/pallimo-32.png" -background "$bg" -flatten "$work/icon-on-tray.png"
  compare -metric RMSE -dissimilarity-threshold 1 -subimage-search "$shot" "$work/icon-on-tray.png" null: 2>&1 |
    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p'
}
# The tray's icon: trayer at the top right holds it in its last 40 × 32 pixels.
tray_shot() { import -window root -crop 40x32+1880+0 +repage "$1" 2>/dev/null; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && a + 0 < b + 0) }'; }

start_tray
# The tray's corner once an icon has docked and drawn there (more than the
# background's one colour).
tray_drawn() { wait_tray_icon && wait_until 30 "tray_shot '$work/probe.png' && [ \$(convert '$work/probe.png' -format %k info:) -gt 2 ]"; }

# --- the main window and the tray carry the icon file --------------------------------
own="$work/own"; mkdir -p "$own"
start_app "$own"
check "the main window has _NET_WM_ICON" "has_icon '$(window_of "$APP_PID" 팔리모)'"
tray_drawn
# Looked at until the icon file's image is there (it may be drawn in steps).
wait_until 30 "tray_shot '$artifacts/e2e-tray-icon.png' && below \"\$(icon_distance '$artifacts/e2e-tray-icon.png')\" 0.02"
own_distance=$(icon_distance "$artifacts/e2e-tray-icon.png")
stop_app
wait_until 30 '[ "$(tray_width)" -le 2 ]'

# --- without its icon files the tray falls back to the drawn image -------------------------
bare="$work/bare"; mkdir -p "$bare/bin"
cp "$build/Pallimo" "$bare/bin/"
APP_OUT="$bare/out.log"
XDG_RUNTIME_DIR="$bare" XDG_DATA_HOME="$bare" "$bare/bin/Pallimo" >"$APP_OUT" 2>"$bare/err.log" &
APP_PID=$!
pids+=("$APP_PID")
bare_window=$(window_of "$APP_PID" 팔리모)
tray_drawn
tray_shot "$artifacts/e2e-tray-fallback.png"
bare_distance=$(icon_distance "$artifacts/e2e-tray-fallback.png")
check "the tray shows the icon file's image (distance $own_distance; the drawn stand-in $bare_distance)" \
  "below '$own_distance' 0.02 && ! below '$bare_distance' 0.05"
check "without the icon files the program still starts, its window without an icon" \
  "[ -n '$bare_window' ] && ! has_icon '$bare_window' && ! grep -q . '$bare/err.log'"
stop_app

# --- the popup, the saved collection, the autostart entry and a shortcut -------------------
drive="$work/drive"; mkdir -p "$drive/kr.velmora.pallimo" "$drive/home/Desktop"
"$py" - "$drive/kr.velmora.pallimo/feed_store.json" <<'PY'
import json, sys, time
now = int(time.time())
items = [{"id": f"p{n}", "url": f"https://cafe.naver.com/joonggonara/{n}", "title": title,
          "kind": "Board", "body": "본문 미리보기 🙂", "img": "", "meta": "", "ts": now - 600 * n,
          "read": True, "saved": True, "deleted": False}
         for n, title in enumerate(["오늘의 추천 🍜 맛집 ⭐", "새 소식 🎉 나눔합니다", "사진 모음 📷"])]
rooms = {"joonggonara": {"cid": "joonggonara", "name": "중고나라", "hidden": False, "items": items}}
json.dump({"rooms": rooms, "onboarded": True, "channels": ["cafe"]}, open(sys.argv[1], "w"), ensure_ascii=False)
PY
site_port=$(free_port)
"$py" -m http.server "$site_port" --bind 127.0.0.1 --directory "$root/tests/e2e/site" >/dev/null 2>&1 &
pids+=("$!")
HOME="$drive/home" XDG_CONFIG_HOME= XDG_DATA_HOME="$drive" "$build/page_runner" --program \
  --eval "window.__E2E_BASE__='http://127.0.0.1:$site_port';" \
  --script "$root/tests/e2e/driver_helpers.js" --script "$root/tests/e2e/icon_driver.js" \
  --seconds 400 >"$drive/out.log" 2>"$drive/err.log" &
APP_PID=$!
pids+=("$APP_PID")
main=$(window_of "$APP_PID" 팔리모)
star_pixels=0
# The title's first character is the star: a colour glyph is yellow, a
# missing one a box in the text's dark colour. Looked at until it is drawn.
star_pixels_now() {
  import -window root "$artifacts/e2e-saved-collection.png" 2>/dev/null
  convert "$artifacts/e2e-saved-collection.png" +repage \
    -crop "$((height + 4))x$((height + 4))+$(( ${origin%+*} + left - 2 ))+$(( ${origin#*+} + top - 2 ))" +repage \
    "$artifacts/e2e-saved-star.png"
  star_pixels=$(convert "$artifacts/e2e-saved-star.png" -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 && $3 > 200 && $4 > 140 && $5 < 110 {n++} END {print n + 0}')
}
if [ -n "$main" ] && wait_until 120 "grep -qF 'E2E collection' '$drive/out.log'"; then
  read -r left top _ height < <(grep -oP 'E2E collection \K.*' "$drive/out.log")
  origin=$(xwininfo -id "$main" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x "+" y}')
  wait_until 30 'star_pixels_now; [ "$star_pixels" -ge 20 ]'
fi
check "the saved collection's title starts with ⭐ drawn as a colour glyph ($star_pixels yellow pixels)" "[ $star_pixels -ge 20 ]"
# xdotool's name search misreads Hangul patterns; the tree lists names as they are.
popup_windows() { xwininfo -root -tree | grep -F '"새 글"' | awk '{print $1}'; }
# The card hides itself 7 s after it shows, which a loaded machine can spend
# before the tree is read; its window keeps its properties once hidden, so the
# icon is looked for on the card's window, shown or not.
popup_has_icon() { local w; for w in $(popup_windows); do has_icon "$w" && return 0; done; return 1; }
popup_icon=1
wait_until 60 "grep -qF 'E2E popup' '$drive/out.log'" && wait_until 30 popup_has_icon && popup_icon=0
check "the popup carries the icon too" "[ $popup_icon = 0 ]"
wait_until 60 "grep -qF 'E2E done' '$drive/out.log'"
stop_app
autostart="$drive/home/.config/autostart/Pallimo.desktop"
shortcut=$(grep -oP 'E2E shortcut \K.*' "$drive/out.log")
for entry in "$autostart" "$shortcut"; do
  icon=$(sed -n 's/^Icon=//p' "$entry" 2>/dev/null)
  check "$(basename "$entry") passes desktop-file-validate" "[ -f '$entry' ] && desktop-file-validate '$entry'"
  check "$(basename "$entry") names the icon, which exists ($icon)" "[ -n '$icon' ] && [ -f '$icon' ]"
done

# --- desktop notifications carry the icon as their image ------------------------------------
note="$work/note"; mkdir -p "$note"
notify_on_private_bus "$note"
check "a desktop notification is sent with the icon as its image" \
  "grep -qF '팔리모 · 알림 미리보기' '$note/monitor.log' && grep -qE 'string \"(image-data|image_data|icon_data)\"' '$note/monitor.log'"

finish
