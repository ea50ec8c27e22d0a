# Sourced after lib.sh by the files that watch a board of their own: the
# board on a local server, and the popup window as the X server lists it.

# serve_board DIR COUNT STORE_EXTRA: board.py's page with posts 1..COUNT in
# DIR/site, served on a free loopback port (BOARD_PORT), and a store in DIR
# with subscription b1 on it; STORE_EXTRA goes into the store's object
# (for example '"channels":[],').
serve_board() {
  local dir="$1" count="$2" extra="$3"
  mkdir -p "$dir/kr.velmora.pallimo" "$dir/site"
  BOARD_PORT=$(free_port)
  python3 "$root/tests/e2e/board.py" "$count" "$dir/site/board.html"
  python3 -m http.server "$BOARD_PORT" --bind 127.0.0.1 --directory "$dir/site" >/dev/null 2>&1 &
  pids+=("$!")
  printf '{"rooms":{},%s"subs":[{"id":"b1","site":"dcinside","url":"http://127.0.0.1:%s/board.html","name":"","mode":"all"}]}' \
    "$extra" "$BOARD_PORT" >"$dir/kr.velmora.pallimo/feed_store.json"
}

# xdotool's name search misreads Hangul patterns; the tree lists names as they are.
toast_window_id() { xwininfo -root -tree | grep -F '"새 글"' | awk '{print $1}' | head -1; }
toast_window_visible() {
  local id; id=$(toast_window_id)
  [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}
