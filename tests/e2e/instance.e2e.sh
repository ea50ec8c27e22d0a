#!/usr/bin/env bash
# One running instance: three launches in the same instant, round after
# round; a running instance that is stopped; a socket path that can't be used.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
# Debian's own interpreter: a version manager's shim in front of it can
# take seconds to start, which would spread the "same instant" apart.
py=/usr/bin/python3; [ -x "$py" ] || py=python3

# Waits up to $1 seconds, looking five times a second, until $2 holds.
wait_briefly() {
  local end=$((SECONDS + $1))
  until eval "$2"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

# Waits up to $2 seconds for process $1 (not our child) to be gone.
wait_gone() {
  local end=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# --- three launches in the same instant ---------------------------------------------
# One private runtime and data folder for every round. Each copy asks for
# its own address; the one that keeps running opens the other two's as
# they are handed over, so the fixture server sees both. The survivor is then killed with SIGKILL, as a crash would, so
# every next round finds a stale socket that only the lock holder may replace.
inst="$work/instance"; mkdir -p "$inst/site"
cp "$root/tests/e2e/site/page.html" "$inst/site/"
port=$(free_port)
"$py" -m http.server "$port" --bind 127.0.0.1 --directory "$inst/site" >"$inst/http.log" 2>&1 &
pids+=("$!")

rounds=20
good=0
times=()
for round in $(seq 1 $rounds); do
  r="$inst/round-$round"; mkdir -p "$r"
  XDG_RUNTIME_DIR="$inst" XDG_DATA_HOME="$inst" "$py" "$root/tests/e2e/launch_together.py" 3 20 "$r" \
    "$build/Pallimo" --site "http://127.0.0.1:$port/page.html?r=$round&k={k}" >"$r/report"
  survivors=$(awk '$3 == "running" {print $2}' "$r/report")
  for p in $survivors; do pids+=("$p"); done
  verdict=""
  [ "$(echo "$survivors" | grep -c .)" -eq 1 ] || verdict="$verdict; survivors: $(echo $survivors)"
  [ "$(awk '$3 == "exit" && $4 == 0' "$r/report" | wc -l)" -eq 2 ] || verdict="$verdict; exits: $(awk '$3 == "exit" {print $4}' "$r/report" | xargs)"
  for k in $(awk '$3 == "exit" {print $1}' "$r/report"); do
    # A launch that hands over never gets as far as a store or a window.
    if [ -s "$r/err.$k" ] || grep -qF '[저장소]' "$r/out.$k"; then verdict="$verdict; copy $k said: $(cat "$r/err.$k" "$r/out.$k" | head -2)"; fi
  done
  for ms in $(awk '$3 == "exit" {print $5}' "$r/report"); do times+=("$ms"); done
  if [ -z "$verdict" ]; then
    handed=$(awk '$3 == "exit" {print $1}' "$r/report" | xargs | tr ' ' '|')
    wait_briefly 30 "[ \$(grep -cE 'GET /page.html\\?r=$round&k=($handed) ' '$inst/http.log') -ge 2 ]" ||
      verdict="$verdict; addresses opened: $(grep -o "r=$round&k=[0-9]" "$inst/http.log" | xargs)"
    kill -0 $survivors 2>/dev/null || verdict="$verdict; the survivor died"
  fi
  if [ -z "$verdict" ]; then good=$((good + 1)); else echo "# round $round$verdict"; cat "$r/report"; fi
  for p in $survivors; do kill -9 "$p" 2>/dev/null; wait_gone "$p" 10; done
  [ "$round" -eq 1 ] && check "a killed instance leaves its socket for the next holder to replace" "[ -S '$inst/kr.velmora.pallimo.sock' ]"
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "# hand-over to exit, ms: median $(echo "$sorted" | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'), max $(echo "$sorted" | tail -1), of ${#times[@]}"
check "three launches at once, $rounds rounds: one keeps running, two hand over and exit 0, the survivor opens their addresses ($good of $rounds)" \
  "[ $good -eq $rounds ]"

# --- a running instance that does not answer ----------------------------------------------
stopped="$work/stopped"; mkdir -p "$stopped"
start_app "$stopped"
main_window_geometry >/dev/null
kill -STOP "$APP_PID"
begin=$(date +%s%N)
XDG_RUNTIME_DIR="$stopped" XDG_DATA_HOME="$stopped" timeout 10 "$build/Pallimo" --site "https://example.com/" \
  >"$stopped/second.out" 2>"$stopped/second.err"
second_exit=$?
took=$(( ($(date +%s%N) - begin) / 1000000 ))
check "a stopped running instance: the second launch ends in ${took} ms (exit $second_exit) with its line" \
  "[ $second_exit -eq 1 ] && [ $took -lt 5000 ] && [ \"\$(cat '$stopped/second.err')\" = '[시작] 실행 중인 팔리모가 응답하지 않습니다' ] && [ ! -s '$stopped/second.out' ]"
kill -CONT "$APP_PID"
XDG_RUNTIME_DIR="$stopped" XDG_DATA_HOME="$stopped" timeout 10 "$build/Pallimo" >"$stopped/third.out" 2>&1
third_exit=$?
check "running again, it takes the next launch (exit $third_exit)" "[ $third_exit -eq 0 ] && kill -0 $APP_PID"
stop_app

# --- a socket path that can't be used ------------------------------------------------------
blocked="$work/blocked"; mkdir -p "$blocked/kr.velmora.pallimo.sock"
touch "$blocked/kr.velmora.pallimo.sock/keep"
XDG_RUNTIME_DIR="$blocked" XDG_DATA_HOME="$blocked" timeout 10 "$build/Pallimo" >"$blocked/out.log" 2>"$blocked/err.log"
blocked_exit=$?
check "a folder with something in it at the socket path ends the start with its line (exit $blocked_exit)" \
  "[ $blocked_exit -eq 1 ] && grep -qF '[시작] 실행 확인 파일을 쓸 수 없습니다: $blocked/kr.velmora.pallimo.sock: ' '$blocked/err.log' && [ ! -s '$blocked/out.log' ] && [ -e '$blocked/kr.velmora.pallimo.sock/keep' ]"

finish
