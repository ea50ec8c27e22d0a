#!/usr/bin/env bash
# The store under kills: SIGKILL at random moments while a large store is
# saved again and again. The file must always hold the old document or the
# new one, and the next start must leave no temporary file behind.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

kill_home="$work/kills"
folder="$kill_home/kr.velmora.pallimo"
store="$folder/feed_store.json"
temporaries() { find "$folder" -maxdepth 1 -name '.*.tmp-*' 2>/dev/null | wc -l; }

# save_loop prints "saved N" once generation N is on disk; the store found
# afterwards must hold that generation or the one being written when the
# kill came, never anything older, newer or broken.
rounds=50
good=0
cut_short=0
generation=0
for round in $(seq 1 $rounds); do
  "$build/save_loop" "$folder" >"$kill_home.out" 2>"$kill_home.err" &
  saver=$!
  pids+=("$saver")
  # Into the load, the filling or any of the saves that follow.
  sleep "$(printf '0.%03d' $((RANDOM % 450 + 50)))"
  kill -9 "$saver"
  wait "$saver" 2>/dev/null
  acknowledged=$(awk '$1 == "saved" {n = $2} END {print n + 0}' "$kill_home.out")
  [ "$acknowledged" -gt 0 ] && generation=$acknowledged
  [ "$(temporaries)" -gt 0 ] && cut_short=$((cut_short + 1))
  # The next start: it loads (removing what the killed saves left) and says what it found.
  found=$("$build/save_loop" "$folder" --check | awk '$1 == "generation" {print $2}')
  verdict=""
  case "$found" in
    none) [ "$generation" -eq 0 ] || verdict="the store lost generation $generation" ;;
    *) if [ "$found" -lt "$generation" ] || [ "$found" -gt $((generation + 1)) ]; then
         verdict="generation $found after $generation was saved"
       fi
       generation=$found ;;
  esac
  ls "$folder" | grep -q unreadable && verdict="$verdict; the store was unreadable"
  [ "$(temporaries)" -eq 0 ] || verdict="$verdict; temporary files stayed after the start"
  if [ -z "$verdict" ]; then good=$((good + 1)); else echo "# round $round: $verdict"; fi
done
echo "# $cut_short of $rounds kills left a temporary file; last generation $generation"
check "$rounds random SIGKILLs during saves: always the old or the new store, no temporary file after the next start ($good of $rounds)" \
  "[ $good -eq $rounds ]"

# --- the program's own start clears what a killed save left ------------------------
for _ in $(seq 1 40); do
  "$build/save_loop" "$folder" >/dev/null 2>&1 &
  saver=$!
  pids+=("$saver")
  sleep "$(printf '0.%03d' $((RANDOM % 300 + 150)))"
  kill -9 "$saver"
  wait "$saver" 2>/dev/null
  [ "$(temporaries)" -gt 0 ] && break
done
left=$(temporaries)
start_app "$kill_home"
check "the program loads the store a kill interrupted" "wait_for_line '$kill_home/out.log' '[저장소] 방 40개 · 글 20000건 불러옴'"
check "and its start removed the $left temporary file(s) the kill left" "[ $left -gt 0 ] && [ \$(temporaries) -eq 0 ]"
stop_app

finish
