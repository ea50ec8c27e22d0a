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
  // Every report carries its run's token; the checks read it back.
  const std::string token = "page-check";
  if (what == "cafe") std::cout << cafe_report_script(token);
  else if (what == "blog") std::cout << blog_report_script(token);
  else if (what == "board" && argc == 4) {
    Sub sub;
    sub.site = argv[2];
    sub.id = argv[3];
    std::cout << board_script(sub, token);
  } else if (what == "blog-name" && argc == 3) std::cout << blog_name_script(argv[2], token);
  else if (what == "scroll") std::cout << scroll_script();
  else if (what == "own-activity") std::cout << own_activity_script(token);
  else return 2;
  return 0;
}
CC
  "${CXX:-c++}" -std=c++20 -I"$ws_root/src" "$ws_dir/fill_script.cc" \
    "$(dirname "$runner")/libpallimo_core.a" -lbrotlidec -o "$ws_dir/fill_script"
}

# Reads the runner's lines and writes each report as its receiver decodes it
# (form decoding, "+" a blank), one "key=value" per pair; the token pair,
# which every report must end with, is checked and left out. The drain's
# timing line goes to $ws_dir/last_ms.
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
    if not pairs or pairs[-1] != ("tk", "page-check"):
        print("NO TOKEN: " + line)
        continue
    pairs = pairs[:-1]
    shown = []
    for k, v in pairs:
        v = v.replace("127.0.0.1:" + port, "127.0.0.1:PORT")
        if any(ord(c) < 32 for c in v):
            v = v.encode("unicode_escape").decode("ascii")
        shown.append(k + "=" + v)
    print(" | ".join(shown))
PY

# Evaluated after the script under test, in the same world: sends the time
# since the script started and ends the run, through the reports' channel,
# which keeps every message in order behind the script's own.
ws_drain='(function () {
  var channel = window.webkit.messageHandlers.pallimoReport;
  channel.postMessage("tl-cmd://log/?m=ms%3A" + Math.round(performance.now() - window.__wsStart));
  channel.postMessage("tl-cmd://done");
})();'

# ws_fill NAME ARGS...: the filled script in $ws_dir/NAME.js.
ws_fill() {
  local name="$1"; shift
  "$ws_dir/fill_script" "$@" > "$ws_dir/$name.js"
}

# ws_run PAGE SCRIPT [JS before the script [runner options...]]: the decoded
# reports.
ws_run() {
  local page="$1" script="$2" before="${3:-}"
  shift $(($# < 3 ? $# : 3))
  rm -f "$ws_dir/last_ms"
  "$runner" --url "http://127.0.0.1:$port/watch/$page" --label watch --own-world \
    --eval "window.__wsStart = performance.now(); $before" --script "$ws_dir/$script.js" \
    --eval "$ws_drain" --seconds 30 "$@" 2>/dev/null | python3 "$ws_dir/decode.py" "$port" "$ws_dir/last_ms"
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

# --- Scrolling -------------------------------------------------------------
ws_fill scroll scroll
# Watches the scroll script: once it has been to the bottom and back to the
# top, a second more (over four of its steps) shows whether it stopped.
ws_scroll_watch='(function () {
  var deepest = 0, back = false;
  function report() {
    var bottom = document.body.scrollHeight - innerHeight;
    var grew = document.querySelectorAll(".chunk").length > 1;
    var out = ["grew:" + (grew ? "yes" : "no"),
               "bottom:" + (deepest >= bottom - 1 ? "yes" : "no " + deepest + "/" + bottom),
               "top:" + (back ? "yes" : "no " + scrollY),
               "stopped:" + (scrollY === 0 ? "yes" : "no " + scrollY)];
    location.href = "tl-cmd://log/?m=" + encodeURIComponent(out.join("|"));
    setTimeout(function () { location.href = "tl-cmd://done"; }, 100);
  }
  var deadline = setTimeout(report, 60000);
  addEventListener("scroll", function () {
    deepest = Math.max(deepest, scrollY);
    if (back || scrollY !== 0 || deepest < document.body.scrollHeight - innerHeight - 1) return;
    back = true;
    clearTimeout(deadline);
    setTimeout(report, 1000);
  });
})();'
expect "scroll: reaches the bottom of a page that grows while scrolling, then the top, and stops" \
  "tl-cmd://log/?m=$(enc 'grew:yes|bottom:yes|top:yes|stopped:yes')" \
  --url "http://127.0.0.1:$port/watch/scroll_lazy.html" --label watch --own-world \
  --script "$ws_dir/scroll.js" --eval "$ws_scroll_watch" --seconds 90

# --- Boards ----------------------------------------------------------------
for ws_site in dcinside fmkorea ppomppu theqoo navercafe clien; do
  ws_fill "board_$ws_site" board "$ws_site" 17
done
ws_check "dcinside board: oldest first, a repeated number once, the notice left out, data-nick, subname before ' - '" \
  board_dcinside.txt board_dcinside.html board_dcinside
ws_check "fmkorea board: widget rows and table rows, subname before ' | '" \
  board_fmkorea.txt board_fmkorea.html board_fmkorea
ws_check "ppomppu board (EUC-KR): a row's first image decides, 40 pixels at least, subname after the site's name" \
  board_ppomppu.txt board_ppomppu.html board_ppomppu
ws_check "theqoo board: cuts keep surrogate pairs whole, lone halves still encode, subname after the site's name" \
  board_theqoo.txt board_theqoo.html board_theqoo
ws_check "board of another site: both address forms, rows without counts, one-letter title sends no subname" \
  board_navercafe.txt board_navercafe.html board_clien
ws_check "naver cafe board, older list: author and counts from the row's cells, a link outside the rows left out" \
  board_navercafe_rows.txt board_navercafe.html board_navercafe
ws_check "board counts: the first number a cell shows, thousands separators, units, signs, long numbers" \
  board_counts.txt board_counts.html board_dcinside

# The list pages as the sites serve them: each table is every post row the
# page holds, once, with title, address, author and counts; notices,
# promotions, comment-count links, widgets and footers are not posts.
ws_check "dcinside minor gallery: notice, AD and survey rows, a comment link in place of a short title, [14/2] replies" \
  markup_dcinside_gallery.txt markup_dcinside_gallery.html board_dcinside
ws_check "dcinside concept list: labels in the number cell, the sidebar's other galleries" \
  markup_dcinside_concept.txt markup_dcinside_concept.html board_dcinside
ws_check "fmkorea table list: document_srl addresses, views and votes cells, notice row, header and ad links" \
  markup_fmkorea_board.txt markup_fmkorea_board.html board_fmkorea
ws_check "fmkorea best widget: pinned rows, titles without their comment count, vote badge, negative votes, lazy pictures" \
  markup_fmkorea_best.txt markup_fmkorea_best.html board_fmkorea
ws_check "ppomppu board: site and board notices, shopping rows, login box and footer links, up - down votes, image nicknames" \
  markup_ppomppu_board.txt markup_ppomppu_board.html board_ppomppu
ws_check "ppomppu HOT: zboard.php addresses, one number on two boards, the sponsor row, views and votes in date cells" \
  markup_ppomppu_hot.txt markup_ppomppu_hot.html board_ppomppu
ws_check "theqoo HOT: notice and event rows, comment links, views in m_no, no author or votes" \
  markup_theqoo_hot.txt markup_theqoo_hot.html board_theqoo
ws_check "theqoo board: query and absolute addresses, a notice marked only by its number cell" \
  markup_theqoo_board.txt markup_theqoo_board.html board_theqoo
ws_check "naver cafe board: notice and recommended rows, a post shown twice once, nickname without its grade, comment links" \
  markup_navercafe_board.txt markup_navercafe_board.html board_navercafe
ws_report "a board without matching links sends subname, then empty and done" \
  "k=subname | c=sub:17 | n=HOT
k=empty | n=sub:17
k=done | n=sub:17" "$(ws_run board_theqoo.html board_ppomppu)"

# The phone lists (li rows, the layout the page itself shows): the same
# reading as on the desktop lists.
ws_check "dcinside phone list: pinned notice, survey and AD lines, an ad box, info lines of four and five cells, a post twice" \
  markup_dcinside_mobile.txt markup_dcinside_mobile.html board_dcinside
ws_check "fmkorea phone best list: the widget's rows, a pinned row, votes in the info line, a title naming only the site" \
  markup_fmkorea_mobile.txt markup_fmkorea_mobile.html board_fmkorea
ws_check "ppomppu phone deal list: notices, the ad-icon and sponsor rows, pictures and placeholder, up-down votes, category before the nickname" \
  markup_ppomppu_mobile.txt markup_ppomppu_mobile.html board_ppomppu
ws_check "ppomppu phone talk list: the ad icon on another board's row, comment counts inside the title, 천 units" \
  markup_ppomppu_mobile_text.txt markup_ppomppu_mobile_text.html board_ppomppu
ws_check "theqoo phone list: empty cover links, title and counts beside them, both address forms, a notice row" \
  markup_theqoo_mobile.txt markup_theqoo_mobile.html board_theqoo
ws_check "naver cafe phone list: notice row, title element, comment and picture beside the link, a post reached twice once" \
  markup_navercafe_mobile.txt markup_navercafe_mobile.html board_navercafe
ws_report "a phone list whose page shows no list mark is read by the desktop rules: nothing outside their rows" \
  "k=subname | c=sub:17 | n=프로그래밍 갤러리
k=empty | n=sub:17
k=done | n=sub:17" \
  "$(ws_run markup_dcinside_mobile.html board_dcinside "document.querySelector('ul.gall-detail-lst').className = 'lst';")"

# Room names from page titles: the part that names the board, per site and
# layout; a title naming only the site renames nothing. Naver Cafe and
# other sites keep the plain cut.
ws_titles='dcinside|markup_dcinside_gallery.html|다육식물 마이너 갤러리 - 커뮤니티 포털 디시인사이드
dcinside|markup_dcinside_mobile.html|프로그래밍 갤러리 - 커뮤니티 포털 디시인사이드
dcinside|markup_dcinside_gallery.html|커뮤니티 포털 디시인사이드
dcinside|markup_dcinside_gallery.html|디시인사이드 - 커뮤니티 포털 디시인사이드
fmkorea|markup_fmkorea_board.html|유머/움짤/이슈 - 에펨코리아
fmkorea|markup_fmkorea_best.html|포텐 터짐 최신순 | 에펨코리아
fmkorea|markup_fmkorea_mobile.html|에펨코리아 펨코 - 유머, 축구, 게임, 풋볼매니저
fmkorea|markup_fmkorea_board.html|에펨코리아
theqoo|markup_theqoo_hot.html|더쿠 - HOT
theqoo|markup_theqoo_mobile.html|더쿠 - HOT
theqoo|markup_theqoo_board.html|더쿠 - 스퀘어
theqoo|markup_theqoo_hot.html|더쿠
theqoo|markup_theqoo_hot.html|HOT : 더쿠 - 덕후들의 커뮤니티
ppomppu|markup_ppomppu_board.html|뽐뿌 - 유머/감동
ppomppu|markup_ppomppu_hot.html|뽐뿌 - HOT 게시글
ppomppu|markup_ppomppu_mobile_text.html|뽐뿌 - 자유게시판
ppomppu|markup_ppomppu_board.html|뽐뿌 - 증권
ppomppu|markup_ppomppu_board.html|뽐뿌
ppomppu|markup_ppomppu_mobile.html|뽐뿌 - 뽐뿌 모바일
navercafe|markup_navercafe_board.html|자유게시판,캠핑을 사랑하는 사람들 : 네이버 카페
navercafe|markup_navercafe_mobile.html|캠핑을 사랑하는 사람들 : 네이버 카페
navercafe|markup_navercafe_board.html|네이버 카페
clien|board_navercafe.html|새소식 : 모두의공원 - 클리앙 | 커뮤니티'
ws_title_names() {
  local site page title js name
  while IFS='|' read -r site page title; do
    js="document.title = $(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$title");"
    name="$(ws_run "$page" "board_$site" "$js" | sed -n 's/^k=subname | c=sub:17 | n=//p')"
    printf '%s | %s → %s\n' "$site" "$title" "${name:-(no name)}"
  done <<<"$ws_titles"
}
ws_report "room names from page titles, per site" "$(cat "$here/expected/board_room_names.txt")" "$(ws_title_names)"
ws_report "board subname: a name of 39 characters is sent" \
  "k=subname | c=sub:17 | n=$(printf '가%.0s' $(seq 39))" \
  "$(ws_run board_navercafe.html board_clien "document.title = '가'.repeat(39) + ' : 네이버 카페';" | sed -n 1p)"
ws_report "board subname: a name of 40 characters is not" \
  "k=count | n=sub:17 | u=3건" \
  "$(ws_run board_navercafe.html board_clien "document.title = '가'.repeat(40) + ' : 네이버 카페';" | sed -n 1p)"
# A subscription id that would end its string literal, or name another
# placeholder, if it were pasted in as it is.
ws_tricky="q'uo\"te \\ </script> __W__ $(printf '\xe2\x80\xa8')end"
ws_fill board_tricky board dcinside "$ws_tricky"
ws_want="$(cat "$here/expected/board_dcinside.txt")"
ws_report "board scan: a hostile subscription id stays one value" \
  "${ws_want//sub:17/"sub:$ws_tricky"}" "$(ws_run board_dcinside.html board_tricky)"

# Every message of a long report arrives, in order.
ws_want500="$(python3 -c '
print("k=subname | c=sub:500 | n=자동차 갤러리")
print("k=count | n=sub:500 | u=500건")
for no in range(1, 501):
    print(f"k=new | c=sub:500 | t=자동차 이야기 {no}번째 글 | u=http://127.0.0.1:PORT/board/view/?id=car_new1&no={no}&page=1 | au=차덕{no % 13} | cc={no % 7} | vc={no * 3} | rc={no % 5} | i=")
print("k=done | n=sub:500")')"
ws_fill board_500 board dcinside 500
ws_report "a board of 500 posts: all 503 messages arrive, in order" \
  "$ws_want500" "$(ws_run board_500.html board_500)"
echo "  (503 messages in $(cat "$ws_dir/last_ms" 2>/dev/null || echo '?') ms)"

# --- Feeds -----------------------------------------------------------------
ws_fill cafe cafe
ws_fill blog blog
ws_check "cafe feed: labels, media titles, cells, image weights, fallback names" \
  cafe_feed.txt cafe_feed.html cafe
ws_check "blog feed: both link forms, names from home links without their times, promotion accounts skipped" \
  blog_feed.txt blog_feed.html blog
ws_report "blog feed of promotion accounts only: empty, then done" \
  "k=empty | n=blog
k=done | n=blog" "$(ws_run blog_feed_skip.html blog)"

# --- Own activity and blog names -------------------------------------------
ws_fill own_activity own-activity
ws_check "own activity: both article forms, duplicates by their first 40 characters, 110-character cut" \
  own_activity.txt own_activity.html own_activity
ws_report "own activity without articles: empty, then done, no count" \
  "k=empty | n=mine
k=done | n=mine" "$(ws_run own_activity_empty.html own_activity)"

ws_fill blog_name blog-name blog:hanul
ws_report "blog name: the title before ' : ', collapsed" \
  "k=name | c=blog:hanul | n=하늘의 일상" "$(ws_run blog_title.html blog_name)"
ws_report "blog name: the service's own title names nothing" \
  "" "$(ws_run blog_title.html blog_name "document.title = '네이버 블로그';")"
ws_report "blog name: 39 characters name the blog, 40 don't" \
  "k=name | c=blog:hanul | n=$(printf 'a%.0s' $(seq 39))" \
  "$(ws_run blog_title.html blog_name "document.title = 'a'.repeat(39) + ' : 네이버 블로그';")$(ws_run blog_title.html blog_name "document.title = 'a'.repeat(40);")"
ws_fill blog_name_tricky blog-name "blog:$ws_tricky"
ws_report "blog name: a hostile room id stays one value" \
  "k=name | c=blog:$ws_tricky | n=하늘의 일상" "$(ws_run blog_title.html blog_name_tricky)"
