# The watcher's page scripts in the real engine, on fixture pages shaped like
# the watched sites (tests/pages/fixtures/watch/). Sourced by run.sh, which
# provides $runner, $port, $here, expect, enc and the pass/fail counters.
# Every report is compared, decoded, with a file in tests/pages/expected/.

ws_dir="$(dirname "$runner")/watch_page_checks"
ws_root="$(cd "$here/../.." && pwd)"
mkdir -p "$ws_dir"

# The scripts exactly as the program fills them: a few lines linked with the
# core library that page_runner was built with.
ws_build_filler() {
  cat > "$ws_dir/fill_script.cc" <<'CC'
#include <iostream>
#include <string>

#include "watch/page_scripts.h"

int main(int argc, char** argv) {
  using namespace pallimo;
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "cafe") std::cout << cafe_report_script();
  else if (what == "blog") std::cout << blog_report_script();
  else if (what == "board" && argc == 4) {
    Sub sub;
    sub.site = argv[2];
    sub.id = argv[3];
    std::cout << board_script(sub);
  } else if (what == "blog-name" && argc == 3) std::cout << blog_name_script(argv[2]);
  else if (what == "scroll") std::cout << scroll_script();
  else if (what == "own-activity") std::cout << own_activity_script();
  else return 2;
  return 0;
}
CC
  "${CXX:-c++}" -std=c++20 -I"$ws_root/src" "$ws_dir/fill_script.cc" \
    "$(dirname "$runner")/libpallimo_core.a" -lbrotlidec -o "$ws_dir/fill_script"
}

# Reads the runner's lines and writes each report as its receiver decodes it
# (form decoding, "+" a blank), one "key=value" per pair. The drain's timing
# line goes to $ws_dir/last_ms.
cat > "$ws_dir/decode.py" <<'PY'
import sys, urllib.parse
port, ms_file = sys.argv[1], sys.argv[2]
for line in sys.stdin:
    line = line.rstrip("\n")
    if line.startswith("tl-cmd://done"):
        continue
    if line.startswith("tl-cmd://log/?m=ms%3A"):
        open(ms_file, "w").write(line.rsplit("%3A", 1)[1])
        continue
    head, sep, query = line.partition("?")
    if head != "tl-cmd://feed/" or not sep:
        print(line)
        continue
    pairs = urllib.parse.parse_qsl(query, keep_blank_values=True, errors="replace")
    shown = []
    for k, v in pairs:
        v = v.replace("127.0.0.1:" + port, "127.0.0.1:PORT")
        if any(ord(c) < 32 for c in v):
            v = v.encode("unicode_escape").decode("ascii")
        shown.append(k + "=" + v)
    print(" | ".join(shown))
PY

# Evaluated after the script under test: once the script's queue has run
# dry, reports the time since the script started and ends the run.
ws_drain='(function () {
  function poll() {
    var box = window.__pallimoOutbox;
    if (box && (box.busy || box.queue.length)) { setTimeout(poll, 5); return; }
    var ms = Math.round(performance.now() - window.__wsStart);
    if (!box) { location.href = "tl-cmd://done"; return; }
    box.push("tl-cmd://log/?m=ms%3A" + ms);
    box.push("tl-cmd://done");
  }
  setTimeout(poll, 0);
})();'

# ws_fill NAME ARGS...: the filled script in $ws_dir/NAME.js.
ws_fill() {
  local name="$1"; shift
  "$ws_dir/fill_script" "$@" > "$ws_dir/$name.js"
}

# ws_run PAGE SCRIPT [JS before the script]: the decoded reports.
ws_run() {
  rm -f "$ws_dir/last_ms"
  "$runner" --url "http://127.0.0.1:$port/watch/$1" --label watch \
    --eval "window.__wsStart = performance.now(); ${3:-}" --script "$ws_dir/$2.js" \
    --eval "$ws_drain" --seconds 30 2>/dev/null | python3 "$ws_dir/decode.py" "$port" "$ws_dir/last_ms"
}

ws_report() {  # name, wanted text, got text
  if [ "$2" = "$3" ]; then
    echo "ok - $1"; passed=$((passed + 1))
  else
    echo "not ok - $1"; diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/  /'
    failed=$((failed + 1))
  fi
}

# ws_check NAME EXPECTED PAGE SCRIPT [JS before]: the reports equal
# tests/pages/expected/EXPECTED.
ws_check() {
  ws_report "$1" "$(cat "$here/expected/$2")" "$(ws_run "$3" "$4" "${5:-}")"
}

if ! ws_build_filler; then
  echo "not ok - watcher scripts: the script filler did not build"; failed=$((failed + 1))
  return 0
fi
ws_fill dcinside board dcinside 17
ws_check "dcinside board: posts oldest first, repeated numbers once, subname" \
  board_dcinside.txt board_dcinside.html dcinside
