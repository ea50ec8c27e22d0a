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
# Whether process $1 has ended: one of ours that has ended but not been
# waited for still answers kill -0, as a zombie.
ended() { ! kill -0 "$1" 2>/dev/null || [[ "$(ps -o stat= -p "$1" 2>/dev/null)" == Z* ]]; }
# The processes below those given: their children, theirs, and so on.
descendants() {
  ps -e -o pid=,ppid= | awk -v roots="$*" '
    BEGIN { n = split(roots, r, " "); for (i = 1; i <= n; i++) below[r[i]] = 0 }
    { parent[$1] = $2 }
    END {
      do {
        more = 0
        for (p in parent) if (!(p in below) && (parent[p] in below)) { below[p] = 1; more = 1 }
      } while (more)
      for (p in below) if (below[p]) print p
    }'
}
# Stops every process started here, waits (30 s at most) until they and
# theirs are gone, then removes the work folder: a process still writing
# into it (the program's web processes end a moment after the program)
# would put a file back while the folder is being removed.
cleanup() {
  local p stopped=("${pids[@]}") end=$((SECONDS + 30))
  [ -n "$XVFB_PID" ] && stopped+=("$XVFB_PID")
  [ ${#stopped[@]} -gt 0 ] || { rm -rf "$work"; return; }
  local below=($(descendants "${stopped[@]}"))
  for p in "${stopped[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${stopped[@]}" "${below[@]}"; do
    until ended "$p" || [ $SECONDS -ge $end ]; do sleep 0.05; done
  done
  wait "${stopped[@]}" 2>/dev/null
  until rm -rf "$work" 2>/dev/null || [ $SECONDS -ge $end ]; do sleep 0.1; done
  [ ! -e "$work" ] || rm -rf "$work"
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

# Waits up to 60 s (a loaded machine is slow) until process $1 maps a window
# named exactly $2; prints its id. The window tree lists names as they are
# (xdotool's name search misreads Hangul patterns and can name another
# window of the process).
window_of() {
  local id="" w end=$((SECONDS + 60))
  while [ -z "$id" ] && [ $SECONDS -lt $end ]; do
    for w in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$2\": (" | awk '{print $1}'); do
      xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q " = $1\$" || continue
      xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable' || continue
      id="$w"
      break
    done
    [ -n "$id" ] || sleep 0.1
  done
  echo "$id"
}

geometry_of() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}'
}

# Waits until window "팔리모" of the program is mapped and its page has
# started (the first sizing and any restore come before), then until two
# looks a moment apart agree; prints its geometry as "WxH+X+Y".
main_window_geometry() {
  local id g="" last="" end=$((SECONDS + 60))
  id=$(window_of "$APP_PID" 팔리모)
  [ -n "$id" ] || return 1
  [ -n "${APP_OUT:-}" ] && wait_for_line "$APP_OUT" '[front] listen 등록 성공'
  while [ $SECONDS -lt $end ]; do
    g=$(geometry_of "$id")
    [ "$g" = "$last" ] && break
    last="$g"
    sleep 0.2
  done
  echo "$g"
}

# Waits up to 60 s until file $1 holds the text $2.
wait_for_line() {
  local end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

wait_until() {  # seconds, condition
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do eval "$2" 2>/dev/null && return 0; sleep 0.2; done
  return 1
}

# Waits up to 30 s until something listens on loopback port $1.
wait_for_port() {
  wait_until 30 "python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", $1), 1).close()' 2>/dev/null"
}

# Waits up to 30 s until the screen's rectangle WxH+X+Y shows more than one
# colour: something has been drawn there.
wait_drawn() {
  wait_until 30 "[ \$(import -window root -crop '$1' +repage -format %k info: 2>/dev/null || echo 0) -gt 1 ]"
}

# trayer, the XEmbed tray at the top right, once its panel is up; the panel
# grows from 2 pixels wide when an icon docks.
tray_width() {
  xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ { split($(NF-1), a, "x"); print a[1]; exit }'
}
start_tray() {
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false >/dev/null 2>&1 &
  pids+=("$!")
  wait_until 30 '[ -n "$(tray_width)" ]'
}
wait_tray_icon() { wait_until 60 '[ "$(tray_width)" -gt 2 ] 2>/dev/null'; }

# Runs notify_driver.js in the program on a private session bus with a
# notification server; the bus's Notify calls are left in $1/monitor.log.
# Each step waits for the one before: the server owning its name, the
# monitor watching, then the call itself.
notify_on_private_bus() {
  timeout 180 dbus-run-session -- bash -c '
    dir="$1"; build="$2"; root="$3"
    until_or() { local end=$((SECONDS + $1)); until eval "$2" || [ $SECONDS -ge $end ]; do sleep 0.1; done; }
    /usr/lib/notification-daemon/notification-daemon & daemon=$!
    dbus-monitor --session "interface='"'"'org.freedesktop.Notifications'"'"',member='"'"'Notify'"'"'" >"$dir/monitor.log" 2>&1 &
    monitor=$!
    until_or 60 "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q \"boolean true\""
    until_or 60 "grep -qF member=NameLost \"$dir/monitor.log\""
    XDG_DATA_HOME="$dir" "$build/page_runner" --program --script "$root/tests/e2e/notify_driver.js" \
      --seconds 150 >"$dir/out.log" 2>&1 &
    runner=$!
    until_or 90 "grep -qF \"팔리모 · 알림 미리보기\" \"$dir/monitor.log\""
    kill $runner $daemon $monitor 2>/dev/null' _ "$1" "$build" "$root" >/dev/null 2>&1
}

# Takes a screenshot into $1 once the screen has settled: two looks in a
# row that agree, within 30 s.
screenshot_settled() {
  local prev="$work/settle-prev.png" end=$((SECONDS + 30))
  import -window root "$prev" 2>/dev/null
  while [ $SECONDS -lt $end ]; do
    import -window root "$1" 2>/dev/null
    cmp -s "$1" "$prev" && return 0
    cp "$1" "$prev"
  done
}
