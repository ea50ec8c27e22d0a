/*
 * Tests how watch reports, sent as command-URL queries through the bridge, become stored posts,
 * console lines and popup notices. The fixture captures the log around each report, so a test sees
 * exactly what that report printed. Tests then read rooms, items and subscriptions from the store,
 * and the fake shell's windows, evaluations, emitted events and spawned timers. A parameterized
 * suite replays the expected scan reports of sites' list pages, turning each line back into a
 * percent-encoded query, and compares the article numbers of the stored posts with those the
 * filter should pass.
 */
#include "watch/intake.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "app/events.h"
#include "program/routing.h"
#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "support/percent.h"
#include "support/watch_scan.h"
#include "watch/bridge.h"
#include "watch/popup.h"

namespace pallimo {
namespace {

struct IntakeFixture : testing::AppFixture {
  // Creates the toast window once, with what that prints captured and thrown away, so the first
  // watch() call in a test returns only its own report's lines.
  void SetUp() override {
    AppFixture::SetUp();
    testing::capture_log_out();
    ensure_toast_window(app);
    testing::captured_log_out();
  }
  void add_sub(Sub sub) { db().subs.push_back(std::move(sub)); }
  // Sends one command URL from "watch" and gives what it printed.
  std::string watch(const std::string& query) {
    testing::capture_log_out();
    EXPECT_FALSE(testing::send_watch_report(app, query));
    return testing::captured_log_out();
  }
  std::string post(const std::string& cid, int n, const std::string& extra = "") {
    return "k=new&c=" + cid +
           "&n=%EB%B0%A9&s=%EA%B2%8C%EC%8B%9C%ED%8C%90&u=https://cafe.naver.com/" + cid + "/" +
           std::to_string(n) + "&t=title" + std::to_string(n) + extra;
  }
  // Zero both for a room with no items and for a room never created, so dropped posts can be
  // checked without a find.
  size_t items(const std::string& cid) {
    auto it = db().rooms.find(cid);
    return it == db().rooms.end() ? 0 : it->second.items.size();
  }
};

// A source's first scan (the count report up to "done") files its posts silently and leaves
// scan_new_count at zero. In a later scan, posts 6 to 10 print notices for 6, 7 and 8 only; 9 and
// 10 raise popup_extra to 2. Three notices plus two card updates give five timers.
TEST_F(IntakeFixture, FirstReportIsSilentThenThreeNoticesAndTheRestCounted) {
  std::string out = watch("k=count&n=cafe&u=5%EA%B1%B4");
  EXPECT_EQ(out, "[감시] cafe 스캔 5건\n");
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(watch(post("cafeA", n)), "");
  EXPECT_EQ(items("cafeA"), 5u);
  EXPECT_EQ(app.watch.scan_new_count.load(), 0u);
  watch("k=done&n=cafe");

  // The "empty" report opens a scan just as "count" does, printing a count of 0.
  EXPECT_EQ(watch("k=empty&n=cafe"), "[감시] cafe 스캔 0건\n");
  std::string printed;
  for (int n = 6; n <= 10; ++n) printed += watch(post("cafeA", n));
  EXPECT_EQ(printed,
            "[감시] 새 글: [게시판] 방 · title6\n[감시] 새 글: [게시판] 방 · title7\n"
            "[감시] 새 글: [게시판] 방 · title8\n");
  EXPECT_EQ(items("cafeA"), 10u);
  EXPECT_EQ(app.watch.popup_extra.load(), 2u) << "every post beyond the third";
  EXPECT_EQ(spawned.size(), 5u) << "one popup timer per notice, and per update of the card";
  EXPECT_EQ(shell.windows.count("toast"), 1u);
  const std::string& card = shell.webviews.at("toast").evals.back();
  EXPECT_NE(card.find("\"title\":\"title8\""), std::string::npos) << card;
  EXPECT_NE(card.find("\"extra\":2"), std::string::npos) << card;

  // Posts already stored: no line, no notice, the counter unchanged.
  watch("k=count&n=cafe&u=2%EA%B1%B4");
  // Posts 9 and 10 are already in cafeA, so reporting them again prints nothing and adds no item.
  EXPECT_EQ(watch(post("cafeA", 9)) + watch(post("cafeA", 10)), "");
  EXPECT_EQ(app.watch.scan_new_count.load(), 0u);
}

// The room id comes from c, and the item id from the report kind: cafe posts get "cid/number",
// board and cafeB posts keep their decoded address (%26 becomes &), mine posts get the first 40
// title characters, and blog posts get "blog/number" from the path.
TEST_F(IntakeFixture, ItemsByReportKind) {
  mark_source_seen(app, "cafe");
  add_sub({"b1", "dcinside", "https://gall.dcinside.com/board/lists?id=x", "갤러리"});
  watch(post("cafeA", 1));
  watch(
      "k=new&c=sub:b1&n=ignored&u=https://gall.dcinside.com/board/view/?id=x%26no=7&t=t&cc=3&vc=0");
  // Counts are copied into meta as given, even -1; a post with neither cc nor vc gets an empty
  // meta.
  watch("k=new&c=sub:b1&u=https://g/2&t=t2&cc=-1&vc=5");
  watch("k=new&c=sub:b1&u=https://g/3&t=t3");
  // A 50-character title, of which the id keeps 40.
  watch("k=mine&u=https://cafe.naver.com/x/1&t=" + std::string(50, 'a'));
  watch("k=new&c=blog:someblog&n=B&s=x&u=https://m.blog.naver.com/someblog/2234&t=b");
  watch("k=new&c=cafeB&u=nodomain&t=t");

  const Item& channel = db().rooms.at("cafeA").items[0];
  EXPECT_EQ(channel.id, "cafeA/1");
  EXPECT_EQ(channel.kind, Kind::Board);
  EXPECT_EQ(db().rooms.at("cafeA").name, "방");

  const Room& board = db().rooms.at("sub:b1");
  EXPECT_EQ(board.name, "갤러리") << "a board's room is named after its subscription";
  ASSERT_EQ(board.items.size(), 3u);
  EXPECT_EQ(board.items[0].id, "https://gall.dcinside.com/board/view/?id=x&no=7");
  EXPECT_EQ(board.items[0].kind, Kind::Etc);
  EXPECT_EQ(board.items[0].meta, "💬3 · 👁0");
  EXPECT_EQ(board.items[1].meta, "💬-1 · 👁5");
  EXPECT_EQ(board.items[2].meta, "");

  const Room& mine = db().rooms.at("__mine__");
  EXPECT_EQ(mine.name, "내 소식");
  EXPECT_EQ(mine.items[0].id, "mine/" + std::string(40, 'a'));
  EXPECT_EQ(mine.items[0].kind, Kind::Mine);
  EXPECT_EQ(db().rooms.at("blog:someblog").items[0].id, "someblog/2234");
  EXPECT_EQ(db().rooms.at("blog:someblog").items[0].kind, Kind::Etc);
  EXPECT_EQ(db().rooms.at("cafeB").items[0].id, "nodomain");
}

// Each 가 is three UTF-8 bytes, so 40 characters are 120 bytes. The titles of 45 and 46 characters
// share those 40 characters, so the second report repeats the first post's id and is not stored
// again.
TEST_F(IntakeFixture, MineIdCountsCharactersNotBytes) {
  std::string hangul;
  for (int i = 0; i < 45; ++i) hangul += "가";
  watch("k=mine&u=https://x/1&t=" + hangul);
  watch("k=mine&u=https://x/2&t=" + hangul + "나");
  ASSERT_EQ(items("__mine__"), 1u) << "titles sharing 40 characters are one post";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "가";
  EXPECT_EQ(db().rooms.at("__mine__").items[0].id, "mine/" + forty);
}

// Rows are a subscription, the report's extra pairs, and whether the post is kept. The keyword is
// matched case-insensitively, with full case mapping (İ against i and a combining dot), in the
// title only. An empty keyword or author keeps nothing, and the author matches case-insensitively
// inside au. In popular mode, any count under its minimum drops the post (rc=9 against 10, vc=0
// against 1). "all", unknown modes and a differently cased "Keyword" keep everything.
TEST_F(IntakeFixture, BoardFilters) {
  struct Case {
    Sub sub;
    std::string report;
    bool stored;
  } cases[] = {
      {{"k", "x", "http://x", "", "keyword", "abc"}, "&t=xABCx", true},
      {{"k", "x", "http://x", "", "keyword", "abc"}, "&t=x&b=abc", false},
      {{"k", "x", "http://x", "", "keyword", "a b"}, "&t=a", false},
      {{"k", "x", "http://x", "", "keyword", ""}, "&t=x", false},
      {{"k", "x", "http://x", "", "keyword", "İ"}, "&t=i%CC%87", true},  // full mapping
      {{"k", "x", "http://x", "", "author", "", "KIM"}, "&au=kim%20Minsu", true},
      {{"k", "x", "http://x", "", "author", "", "KIM"}, "&au=lee", false},
      {{"k", "x", "http://x", "", "author", "", ""}, "&au=kim", false},
      {{"k", "x", "http://x", "", "popular"}, "", true},
      {{"k", "x", "http://x", "", "popular", "", "", 0, 10}, "&rc=9&cc=100&vc=100", false},
      {{"k", "x", "http://x", "", "popular", "", "", 1, 10, 100}, "&rc=10&cc=1&vc=100", true},
      {{"k", "x", "http://x", "", "popular", "", "", 0, 0, 1}, "&vc=0", false},
      {{"k", "x", "http://x", "", "all"}, "", true},
      {{"k", "x", "http://x", "", "whatever"}, "", true},
      {{"k", "x", "http://x", "", "Keyword", "zzz"}, "&t=a", true},  // unknown mode
  };
  for (const Case& c : cases) {
    // Each case starts with only its own subscription and no rooms, so items() counts this one
    // report.
    db().subs = {c.sub};
    db().rooms.clear();
    watch("k=new&c=sub:sub:k&u=https://x/1" + c.report);
    EXPECT_EQ(items("sub:sub:k"), c.stored ? 1u : 0u) << c.sub.mode << c.report;
  }
}

// A board post whose subscription is missing is dropped before any room is made.
TEST_F(IntakeFixture, BoardPostWithoutSubscriptionIsDropped) {
  watch("k=new&c=sub:gone&u=https://x/1&t=t");
  EXPECT_TRUE(db().rooms.empty());
}

// With no subscription name, the room's name stays empty, and the notice shows the cid under
// Kind::Etc's label.
TEST_F(IntakeFixture, UnnamedBoardNoticeShowsTheCid) {
  add_sub({"b2", "theqoo", "https://theqoo.net/hot"});
  mark_source_seen(app, "sub:b2");
  std::string out = watch("k=new&c=sub:b2&u=https://theqoo.net/hot/1&t=t");
  EXPECT_EQ(out, "[감시] 새 글: [새 글] sub:b2 · t\n");
  EXPECT_EQ(db().rooms.at("sub:b2").name, "");
}

// Rooms from subscriptions keep their own id, "__mine__" maps to "mine", a "blog:" prefix maps to
// "blog", and any other id counts as a cafe.
TEST(SourceKeys, ByRoomId) {
  EXPECT_EQ(source_key("sub:b1"), "sub:b1");
  EXPECT_EQ(source_key("__mine__"), "mine");
  EXPECT_EQ(source_key("blog:x"), "blog");
  EXPECT_EQ(source_key("cafeA"), "cafe");
}

TEST_F(IntakeFixture, EmitFeedCountsUnreadIncludingHiddenRooms) {
  emit_feed(app);
  Room hidden{"h", "", true, {}};
  Item a;
  a.id = "1";
  Item b = a;
  b.id = "2";
  Item read = a;
  read.id = "3";
  read.read = true;
  hidden.items = {a, b, read};
  db().rooms["h"] = hidden;
  emit_feed(app);
  ASSERT_EQ(shell.emitted.size(), 2u);
  EXPECT_EQ(shell.emitted[0].payload, "0");
  EXPECT_EQ(shell.emitted[1].payload, "2");
  EXPECT_EQ(shell.emitted[1].label, "chrome");
  EXPECT_EQ(shell.emitted[1].event, "tl://feed");
}

// The board filters fed with what the scan reports on the sites' list pages:
// the reports the page-script checks prove in the real engine
// (tests/pages/expected), sent again through the command-URL bridge.
// The command URLs of one expected report: its lines are "key=value" pairs
// joined by " | ", as the receiver decoded them.
std::vector<std::string> report_urls(const std::string& name) {
  // Expected reports are read from the source tree, so the test runs against whatever
  // tests/pages/expected holds.
  std::ifstream in(std::string(PALLIMO_SOURCE_DIR) + "/tests/pages/expected/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::string> urls;
  std::string line;
  while (std::getline(in, line)) {
    std::string query;
    size_t pos = 0;
    // Splits on " | " and cuts each pair at its first '=', so a value may itself hold '='. Only
    // the value is percent-encoded, then the pairs are rejoined with '&' as the receiver got them.
    while (pos <= line.size()) {
      size_t end = line.find(" | ", pos);
      std::string pair = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      size_t eq = pair.find('=');
      if (!query.empty()) query += '&';
      query += pair.substr(0, eq) + "=" + testing::percent_encode(pair.substr(eq + 1));
      if (end == std::string::npos) break;
      pos = end + 3;
    }
    urls.push_back("tl-cmd://feed/?" + query);
  }
  return urls;
}

// The article number in a stored post's address.
std::string article_number(const std::string& url) {
  // Takes the last run of five or more digits after "no=", "document_srl=", "articles/" or "/".
  // For example, "…/view/?id=x&no=58228" gives 58228, and a short page number earlier in the
  // address is passed over.
  static const std::regex number(R"((?:no=|document_srl=|articles/|/)(\d{5,}))");
  std::string last;
  for (std::sregex_iterator it(url.begin(), url.end(), number), end; it != end; ++it)
    last = (*it)[1].str();
  return last;
}

// The expected numbers stay in stored order, so a filter that keeps the right posts in another
// order still fails.
struct FilterCase {
  const char* report;  // a file in tests/pages/expected
  const char* site;
  Sub filter;                       // mode and its values; id, site and url are filled in
  std::vector<std::string> stored;  // article numbers, oldest first
};

// Names each instantiated case in gtest output by its report file and mode, instead of the raw
// bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.report << ", mode " << c.filter.mode;
}

struct BoardIntake : IntakeFixture, ::testing::WithParamInterface<FilterCase> {};

// Every field but the mode and the three minimums keeps its default.
Sub popular(int64_t comments, int64_t likes, int64_t views) {
  Sub s;
  s.mode = "popular";
  s.min_comments = comments;
  s.min_likes = likes;
  s.min_views = views;
  return s;
}

Sub by_author(std::string author) {
  Sub s;
  s.mode = "author";
  s.author = std::move(author);
  return s;
}

// The subscription's id, "17", puts its posts in the room "sub:17". Its site comes from the case
// and its address is a placeholder. The reports' printed lines are captured and dropped, since
// only the stored posts are checked.
TEST_P(BoardIntake, StoresThePostsTheFilterPasses) {
  const FilterCase& c = GetParam();
  Sub sub = c.filter;
  sub.id = "17";
  sub.site = c.site;
  sub.url = "https://example.invalid/list";
  db().subs = {sub};

  testing::capture_log_out();
  for (const std::string& url : report_urls(c.report))
    testing::send_watch_report(app, url.substr(std::string("tl-cmd://feed/?").size()));
  testing::captured_log_out();

  std::vector<std::string> stored;
  // No room means the filter passed no post, which compares equal to an empty expected list.
  auto room = db().rooms.find("sub:17");
  if (room != db().rooms.end())
    for (const Item& item : room->second.items) stored.push_back(article_number(item.url));
  EXPECT_EQ(stored, c.stored);
}

// Each case would come out otherwise with the counts glued together, the
// counts or authors unread, or the site's notices and widgets filed.
INSTANTIATE_TEST_SUITE_P(
    Sites, BoardIntake,
    ::testing::Values(
        // "[14/2]" is 14 comments, not 142.
        FilterCase{"markup_dcinside_gallery.txt", "dcinside", popular(15, 0, 0), {"58228"}},
        FilterCase{"markup_dcinside_gallery.txt", "dcinside", by_author("집사"), {"58231"}},
        FilterCase{"markup_dcinside_concept.txt",
                   "dcinside",
                   popular(100, 1000, 50000),
                   {"912350", "912455"}},
        FilterCase{
            "markup_dcinside_concept.txt", "dcinside", by_author("ㅇㅇ"), {"912302", "912431"}},
        // Views and votes from td.m_no cells; document_srl addresses.
        FilterCase{"markup_fmkorea_board.txt",
                   "fmkorea",
                   popular(0, 10, 2000),
                   {"8812938760", "8812939544", "8812940215"}},
        FilterCase{"markup_fmkorea_board.txt", "fmkorea", by_author("뮌헨"), {"8812939102"}},
        // A vote badge of -130 is below a minimum of 0.
        FilterCase{"markup_fmkorea_best.txt",
                   "fmkorea",
                   popular(0, 0, 0),
                   {"8812345512", "8812345560", "8812345577", "8812345601"}},
        FilterCase{"markup_fmkorea_best.txt",
                   "fmkorea",
                   popular(100, 300, 0),
                   {"8812345577", "8812345601"}},
        FilterCase{"markup_fmkorea_best.txt", "fmkorea", by_author("빌런"), {"8812345601"}},
        // "3 - 0" is 3 votes up, not 30; "12 - 3" is 12.
        FilterCase{"markup_ppomppu_board.txt",
                   "ppomppu",
                   popular(0, 5, 0),
                   {"612987", "612988", "612990"}},
        FilterCase{"markup_ppomppu_board.txt", "ppomppu", by_author("달빛"), {"612988"}},
        FilterCase{
            "markup_ppomppu_hot.txt", "ppomppu", popular(0, 0, 10000), {"352990", "10234567"}},
        FilterCase{"markup_ppomppu_hot.txt", "ppomppu", by_author("익명"), {"468210"}},
        FilterCase{"markup_theqoo_hot.txt",
                   "theqoo",
                   popular(100, 0, 20000),
                   {"4380005117", "4380009921"}},
        FilterCase{
            "markup_theqoo_board.txt", "theqoo", popular(0, 0, 5000), {"4401000007", "4401000003"}},
        // theqoo lists show no author: mode "author" finds nothing there.
        FilterCase{"markup_theqoo_hot.txt", "theqoo", by_author("더쿠"), {}},
        FilterCase{
            "markup_navercafe_board.txt", "navercafe", popular(10, 5, 1000), {"61188", "61204"}},
        FilterCase{"markup_navercafe_board.txt", "navercafe", by_author("GOMDORI"), {"61201"}},
        // The member grade beside a nickname is not part of it.
        FilterCase{"markup_navercafe_board.txt", "navercafe", by_author("등급"), {}}));

}  // namespace
}  // namespace pallimo
