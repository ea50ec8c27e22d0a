# Shared by the end-to-end files: a private Xvfb, the program under a
# private per-user folder, checks, and waits. Every process started here is
# stopped by its id when the file ends.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PALLIMO_BUILD:-$root/build}"
artifacts="${PALLIMO_ARTIFACTS:-$build/artifacts}"
mkdir -p "$artifacts"
. "$root/scripts/xvfb.sh"
start_xvfb --private || exit 1

passed=0
failed=0
pids=()
work="$(mktemp -d)"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ok() { echo "ok - $1"; passed=$((passed + 1)); }
not_ok() { echo "not ok - $1"; failed=$((failed + 1)); }
check() { if eval "$2"; then ok "$1"; else not_ok "$1"; fi; }
# Ends the file with its count; non-zero when a check failed.
finish() {
  echo "$(basename "$0" .e2e.sh): $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# start_app DATA_HOME [args...]: starts the program, sets APP_PID and APP_OUT.
start_app() {
  local data="$1"; shift
  APP_OUT="$data/out.log"
  # Its own runtime folder too, so no other running copy takes the launch.
  XDG_RUNTIME_DIR="$data" XDG_DATA_HOME="$data" "$build/Pallimo" "$@" >"$APP_OUT" 2>"$data/err.log" &
  APP_PID=$!
  pids+=("$APP_PID")
}

stop_app() {
  kill "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
}

# Waits up to 10 s until process $1 maps a window named exactly $2; prints its id.
window_of() {
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# Waits until window "팔리모" of the program is mapped; prints its geometry
# as "WxH+X+Y".
main_window_geometry() {
  local id
  id=$(window_of "$APP_PID" 팔리모)
  [ -n "$id" ] || return 1
  sleep 1.5  # let the first sizing and any restore settle
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}'
}

wait_for_line() {
  for _ in $(seq 1 100); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

wait_until() {  # seconds, condition
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do eval "$2" && return 0; sleep 1; done
  return 1
}
