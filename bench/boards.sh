# Sourced by the watch benchmarks: a fresh work folder, stopped and removed
# on exit with every process put in $pids, and serve_boards, which writes
# the boards they watch (an animated one, bench/animated_board.py, and
# three plain ones, 30 posts each) and serves them on 127.0.0.1. Sets
# $work; serve_boards sets $boards (their names) and $site (their server).
pids=()
work="$(mktemp -d)"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

serve_boards() {
  local b port
  mkdir -p "$work/site"
  python3 "$root/bench/animated_board.py" 30 "$work/site/animated.html" animated
  boards="animated plain1 plain2 plain3"
  for b in plain1 plain2 plain3; do python3 "$root/tests/e2e/board.py" 30 "$work/site/$b.html" "$b"; done
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
  pids+=("$!")
  site="http://127.0.0.1:$port"
  for _ in $(seq 1 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('$site/animated.html')" 2>/dev/null && break
    sleep 0.1
  done
}
