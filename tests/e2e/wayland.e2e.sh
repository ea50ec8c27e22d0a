#!/usr/bin/env bash
# A Wayland session: weston's headless compositor with Xwayland beside it,
# as a desktop's Wayland session offers X11 too. Where DISPLAY is there the
# program runs on X11, unless the user set GDK_BACKEND.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

wl="$work/wl"; mkdir -p "$wl"; chmod 700 "$wl"
XDG_RUNTIME_DIR="$wl" weston --backend=headless-backend.so --xwayland --socket=pallimo-wl \
  --idle-time=0 >"$wl/weston.log" 2>&1 &
pids+=("$!")
wait_until 60 "grep -q 'xserver listening on display' '$wl/weston.log'"
xwayland=$(grep -o 'xserver listening on display :[0-9]*' "$wl/weston.log" | head -1 | awk '{print $NF}')
# A path, so that the program's own runtime folder can stay its own.
socket="$wl/pallimo-wl"
check "weston is up with Xwayland ($xwayland)" "[ -S '$socket' ] && [ -n '$xwayland' ]"

# start_in NAME [env settings...]: the program in that session, with its
# own folders; sets APP_PID and APP_OUT.
start_in() {
  local data="$work/$1"; shift
  mkdir -p "$data"; chmod 700 "$data"
  APP_OUT="$data/out.log"
  env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND "$@" XDG_RUNTIME_DIR="$data" XDG_DATA_HOME="$data" \
    "$build/Pallimo" >"$APP_OUT" 2>"$data/err.log" &
  APP_PID=$!
  pids+=("$APP_PID")
}
# Whether the program has a window of its own on the Xwayland display.
on_x11() { DISPLAY="$xwayland" window_of "$APP_PID" 팔리모 | grep -q .; }

start_in both WAYLAND_DISPLAY="$socket" DISPLAY="$xwayland"
check "Wayland and X11 both there: the program starts" "wait_for_line '$APP_OUT' '[front] listen 등록 성공'"
check "... and its window is an X11 one" "on_x11"
stop_app

start_in chosen WAYLAND_DISPLAY="$socket" DISPLAY="$xwayland" GDK_BACKEND=wayland
check "GDK_BACKEND=wayland of the user's: the program starts" "wait_for_line '$APP_OUT' '[front] listen 등록 성공'"
# Its window, had it one on X11, was mapped before its page started.
check "... on Wayland, as asked: no X11 window" "! DISPLAY='$xwayland' xwininfo -root -tree | grep -qF '\"팔리모\"'"
stop_app

start_in alone WAYLAND_DISPLAY="$socket"
check "Wayland alone: the program starts there" "wait_for_line '$APP_OUT' '[front] listen 등록 성공'"
stop_app

finish
