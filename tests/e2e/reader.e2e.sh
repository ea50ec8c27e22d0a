#!/usr/bin/env bash
# The reader's side of the real program with the real watcher and popup: a
# user with one board and no login keeps their place 120 posts back while a
# report brings six posts, sees the popup card say "외 3건 더 있습니다", and
# clears the board's badge with "모두 읽기". About two and a half minutes:
# the first cycle ends about 45 s after start, the second 75 s later.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/board_site.sh"

dir="$work/reader"
serve_board "$dir" 130 '"channels":[],"onboarded":false,'
out="$dir/out.log"
XDG_RUNTIME_DIR="$dir" XDG_DATA_HOME="$dir" "$build/page_runner" --program \
  --script "$root/tests/e2e/driver_helpers.js" --script "$root/tests/e2e/reader_driver.js" \
  --toast-script "$root/tests/e2e/reader_toast.js" --when-ready --seconds 400 >"$out" 2>&1 &
runner=$!
pids+=("$runner")
line() { grep -m1 "^\[front\] E2E $1" "$out" | sed "s/^\[front\] E2E //"; }
failed_line() { grep -m1 '^\[front\] E2E failed' "$out"; }
wait_e2e() { wait_until "$1" "grep -q '^\[front\] E2E $2' '$out' || grep -q '^\[front\] E2E failed' '$out' || ! kill -0 $runner 2>/dev/null"; }

wait_e2e 240 want-new-posts
check "the board's room header takes the name of the first scan ($(line renamed))" "[ \"\$(line renamed)\" = 'renamed header=시험 갤러리' ]"
check "a reader 120 posts back ($(line placed))" "line placed | grep -qE '^placed title=시험 글 [0-9]+번 offset=[0-5] posts=130\$'"
# Where the post stood, to the pixel, is where it must stay.
placed_at() { line placed | sed -E 's/^placed (title=.*) offset=([0-9-]+) .*/\1 offset=\2 was=\2/'; }
python3 "$root/tests/e2e/board.py" 136 "$dir/site/board.html"
# The card shows for 7 s after its last change: look at it as soon as it
# says how many more there are.
wait_until 200 "grep -q '^\[front\] E2E card .*extra=외' '$out' || ! kill -0 $runner 2>/dev/null"
visible=no; toast_window_visible && visible=yes
cards=$(grep '^\[front\] E2E card ' "$out" | sed 's/^\[front\] E2E card //')
check "the popup window shows while the card counts the rest (visible: $visible)" "[ $visible = yes ]"
check "six posts in one report: the card of the third says 외 3건 더 있습니다 ($(echo "$cards" | tail -1))" \
  "echo \"\$cards\" | tail -1 | grep -qE '^title=시험 글 13[0-9]번 extra=외 3건 더 있습니다\$'"
check "the count rose post by post on the card that showed" \
  "echo \"\$cards\" | grep -q 'extra=외 1건 더 있습니다' && echo \"\$cards\" | grep -q 'extra=외 2건 더 있습니다'"
check "three posts announced" "[ \$(grep -c '^\[감시\] 새 글: ' '$out') -eq 3 ]"
wait_e2e 120 'after read-all'
[ -n "$(failed_line)" ] && echo "# $(failed_line)"
check "the reader stays on the same post, the new ones below ($(line kept))" \
  "[ \"\$(line kept)\" = \"kept \$(placed_at) posts=136 bottom=false\" ]"
check "the board's badge counts its posts and \"모두 읽기\" shows ($(line 'before read-all'))" \
  "[ \"\$(line 'before read-all')\" = 'before read-all badge=99+ button=true' ]"
check "\"모두 읽기\" clears it ($(line 'after read-all'))" \
  "[ \"\$(line 'after read-all')\" = 'after read-all badge= button=false unread=0' ]"
check "the popup hides by itself" "wait_until 15 '[ -n \"\$(toast_window_id)\" ] && ! toast_window_visible'"
finish
