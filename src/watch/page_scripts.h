// The page scripts that the watcher evaluates in its hidden web view, and
// the filling of the two templates among them. The scripts themselves live
// in src/watch/scripts/ and are embedded at build time.
//
// A placeholder stands in a template either as script code (the link
// pattern and article-number pattern as regular-expression literals, the row
// labels as an array literal), or inside a quoted string literal. Code is
// inserted as it is and comes from the tables below only; every other value
// is escaped so that it can't end its literal, whatever it holds.
#pragma once

#include <string>
#include <string_view>

#include "store/records.h"

namespace pallimo {

// Where a subscribed board's list page keeps its posts.
struct BoardSelectors {
  std::string_view site;      // Sub.site; empty for the row of every other site
  std::string_view link;      // __LINKSEL__: the post links
  std::string_view id_re;     // __IDRE__: regex literal, group 1 the article number
  std::string_view writer;    // __W__
  std::string_view comments;  // __C__
  std::string_view views;     // __V__
  std::string_view likes;     // __R__
};

inline constexpr BoardSelectors BOARD_SELECTORS[] = {
    {"dcinside", ".gall_tit a[href*='/board/view/'], td.gall_tit a", R"(/[?&]no=(\d+)/)",
     ".gall_writer", ".reply_num", ".gall_count", ".gall_recommend"},
    {"fmkorea", ".fm_best_widget a.title, .title a[href*='/'], li .title a", R"(/\/(\d{6,})/)",
     ".author a, .member_plate", ".comment_count, .replyNum", ".count", ".voted_count"},
    {"ppomppu", "a[href*='view.php']", R"(/[?&]no=(\d+)/)", ".list_name, .baseList-name",
     ".list_comment2, .baseList-c", ".baseList-views", ".baseList-rec"},
    {"theqoo", "td.title a[href^='/'], .title a[href^='/hot/']", R"(/\/(?:hot\/)?(\d{5,})/)",
     ".author", ".replyNum", ".readNum", ".voteNum"},
};

// Naver Cafe boards ("navercafe") and any site without a row of its own.
inline constexpr BoardSelectors OTHER_BOARD_SELECTORS = {
    "", "a[href*='/articles/'], a[href*='/ArticleRead']", R"(/(?:articles\/|articleid=)(\d+)/)",
    "", "", "", ""};

// The row for a site key, compared exactly.
const BoardSelectors& board_selectors(std::string_view site);

// The row labels of the cafe home feed, tried in this order.
inline constexpr std::string_view CAFE_KINDS = "['게시판', '키워드', '멤버']";

// Post links of the cafe feed and the blog feed as regular-expression
// literals: group 1 (or 3) the cafe or blog id, group 2 (or 4) the number.
std::string cafe_link_pattern();
std::string blog_link_pattern();

// The scripts as embedded. The templates keep their placeholders.
std::string_view scroll_script();         // SCROLL_SCRIPT
std::string_view feed_report_template();  // FEED_REPORT_TEMPLATE
std::string_view board_scan_template();   // BOARD_SCAN_TEMPLATE
std::string_view own_activity_script();   // OWN_ACTIVITY_SCRIPT
std::string_view blog_name_template();    // BLOG_NAME_SCRIPT, with __CID__

// The feed report filled: `match` and `kinds` are script code, the others
// texts. Each placeholder is replaced once; a value that happens to hold a
// placeholder's name is left as it is.
std::string report_script(std::string_view match, std::string_view kinds, std::string_view prefix,
                          std::string_view defkind, std::string_view src);
// The feed report with the values of the cafe source and of the blog source.
std::string cafe_report_script();
std::string blog_report_script();

// The board scan of one subscription: its room id "sub:" + id and the row of
// BOARD_SELECTORS for its site.
std::string board_script(const Sub& sub);

// The blog-name script for a blog room's full id ("blog:" + blog id).
std::string blog_name_script(std::string_view cid);

// `text` escaped for the inside of a single- or double-quoted script string
// literal: quotes, backslashes and control characters escaped as JSON does,
// and also "<", ">", U+2028 and U+2029, so the literal can't end early even
// in an HTML script element; malformed UTF-8 becomes U+FFFD.
std::string js_string_body(std::string_view text);

}  // namespace pallimo
