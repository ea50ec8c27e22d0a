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

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "store/records.h"

namespace pallimo {

// Where a subscribed board's list page keeps its posts.
struct BoardSelectors {
  std::string_view link;      // __LINKSEL__: the post links
  std::string_view id_re;     // __IDRE__: regex literal, group 1 the article number
  std::string_view writer;    // __W__
  std::string_view comments;  // __C__
  std::string_view views;     // __V__
  std::string_view likes;     // __R__
};

// Naver Cafe boards ("navercafe") and any site without a row of its own.
inline constexpr BoardSelectors kOtherBoardSelectors = {
    "a[href*='/articles/'], a[href*='/ArticleRead']",
    R"(/(?:articles\/|articleid=)(\d+)/)",
    "",
    "",
    "",
    ""};

// The selectors for a site key: its row's, else kOtherBoardSelectors.
const BoardSelectors& board_selectors(std::string_view site);

// Which side of the separator in a board page's title names the board.
enum class NameSide { Before, After };

// What the sites' real list pages need beside their selectors above: where a
// post's row is (a link outside one is footer, sidebar or widget, not a
// post), how the page marks its own notices and promotions, the second
// address forms, further places of author and counts, and where the title
// names the board. A site serves its lists in more than one layout (the
// phone lists are built from li elements, the desktop ones from table rows),
// so it has a row per layout; the scan takes the first whose page mark the
// page shows. Every field may be empty; a site without a row keeps the plain
// climb and reading above.
struct BoardMarkup {
  std::string_view page;         // an element only this layout has; empty: any page
  std::string_view row;          // a post's row is its closest such ancestor
  std::string_view not_post;     // a row that is, or holds, one of these
  std::string_view number_cell;  // a row whose cell here shows no number
  std::string_view more_links;   // post links in a second form
  std::string_view more_id_re;   // regex literal for them, group 1 the number
  std::string_view board_re;     // regex literal, group 1 the board of a post
                                 //   on a list mixing boards: numbers count per board
  std::string_view not_link;     // links beside the title (comment counts)
  std::string_view title;        // the title's own element, in the link or its row
  std::string_view not_title;    // text inside a title link that is no title
  std::string_view writer;       // read where the selector above finds
  std::string_view comments;     //   nothing in the row
  std::string_view views;
  std::string_view likes;
  std::string_view not_views;  // never read as views (a vote badge's count)
  // The room name: the part of the page title on `name_side` of the
  // separator (a regex literal; empty: the title is cut as for any site).
  // A title without the separator, or whose part names only the site
  // (`site_name`, a regex literal), gives no name.
  std::string_view name_sep;
  NameSide name_side = NameSide::Before;
  std::string_view site_name;
};

// DC Inside's titles end in the site's name, like FMKorea's; theqoo and
// Ppomppu put the site first.
inline constexpr std::string_view kDcSep = R"(/ - /)";
inline constexpr std::string_view kDcSite = R"(/^(?:커뮤니티 포털 )?디시인사이드(?: 모바일)?$/)";
inline constexpr std::string_view kTheqooSep = R"(/ - /)";
inline constexpr std::string_view kTheqooSite = R"(/^(?:더쿠|덕후들의 커뮤니티)$/)";
inline constexpr std::string_view kPpomppuSep = R"(/ - /)";
inline constexpr std::string_view kPpomppuSite = R"(/^뽐뿌(?: 모바일)?$/)";

// Each site's layouts, phone layouts before the desktop one.
inline constexpr BoardMarkup kDcinsideLayouts[] = {
    {.page = "ul.gall-detail-lst",
     .row = "ul.gall-detail-lst > li",
     // Pinned rows (notices, surveys, AD lines) use the top-link box; ads
     // inside the list come in the site's ad boxes.
     .not_post = "li.notice, li.survey, .detail-top-lnk, .ntc-line-ad, "
                 ".adv-group, .adv-groupin, .adv-inner, .pwlink",
     .more_links = "ul.gall-detail-lst a.lt",
     .more_id_re = R"(/\/board\/[\w-]+\/(\d+)(?:[?#]|$)/)",
     .title = ".subjectin",
     // The info line ends in author, date, views and likes; a head text
     // may stand before them.
     .writer = "ul.ginfo > li:nth-last-child(4)",
     .comments = "a.rt .ct",
     .views = "ul.ginfo > li:nth-last-child(2)",
     .likes = "ul.ginfo > li:last-child",
     .name_sep = kDcSep,
     .name_side = NameSide::Before,
     .site_name = kDcSite},
    {.row = "tr.ub-content",
     .not_post = "tr[data-type='icon_notice'], em.icon_notice, em.icon_ad, em.icon_n_survey",
     .number_cell = "td.gall_num",
     .not_link = "a.reply_numbox",
     .name_sep = kDcSep,
     .name_side = NameSide::Before,
     .site_name = kDcSite},
};

// One layout: the phone list is the best widget whose li rows this reads.
inline constexpr BoardMarkup kFmkoreaLayouts[] = {
    {.row = "tr, .fm_best_widget li",
     .not_post = "tr.notice, li.li_best2_pop1",
     .more_links = "td.title a[href*='document_srl=']",
     .more_id_re = R"(/[?&]document_srl=(\d{6,})/)",
     .not_link = "a.replyNum",
     .not_title = ".comment_count",
     .writer = "td.author, span.author",
     .views = "td.m_no:not(.m_no_voted)",
     .likes = "td.m_no_voted, .pc_voted_count .count",
     .not_views = ".pc_voted_count",
     .name_sep = R"(/ - | \| /)",
     .name_side = NameSide::Before,
     .site_name = R"(/^(?:에펨코리아|펨코)(?: (?:에펨코리아|펨코))*$/)"},
};

// Paid listings carry the site's ad icon in the title, on any board and
// in either layout.
inline constexpr BoardMarkup kPpomppuLayouts[] = {
    {.page = "ul.bbsList_new > li > a.list_b_01n, ul.bbsList > li > a.noeffect",
     .row = "ul.bbsList_new > li, ul.bbsList > li",
     .not_post = "#bbs_notice > li, #bbs_inform > li, a[href*='id=sponsor&'], #ad-icon",
     .board_re = R"(/[?&]id=([^&#]+)/)",
     .title = "span.cont, .thumb_sec > strong",
     .not_title = ".rp",
     .writer = "li.names, span.names",
     .comments = ".rp",
     .views = "span.view",
     .likes = "span.recs, span.rec",
     .name_sep = kPpomppuSep,
     .name_side = NameSide::After,
     .site_name = kPpomppuSite},
    {.row = "tr",
     .not_post = "tr.baseNotice, tr[data-bbs_id='sponsor'], #ad-icon",
     .number_cell = "#revolution_main_table td.baseList-numb",
     .more_links = "a[href*='zboard.php'][href*='no=']",
     .board_re = R"(/[?&]id=([^&#]+)/)",
     .views = "td.board_date:last-child",
     .likes = "td.board_date:nth-last-child(2)",
     .name_sep = kPpomppuSep,
     .name_side = NameSide::After,
     .site_name = kPpomppuSite},
};

// The phone list's post link is an empty cover over the row; the title
// and counts sit beside it.
inline constexpr BoardMarkup kTheqooLayouts[] = {
    {.page = "ul.list > li > a.list-link",
     .row = "ul.list > li",
     .not_post = "li.notice",
     .more_links = "ul.list > li > a.list-link",
     .more_id_re = R"(/[?&]document_srl=(\d{5,})/)",
     .not_link = "a.reply",
     .title = "li.title > span",
     .comments = "a.reply_count",
     .views = "li.hit",
     .likes = "li.hit ~ li.hit",
     .name_sep = kTheqooSep,
     .name_side = NameSide::After,
     .site_name = kTheqooSite},
    {.row = "tr",
     .not_post = "tr.notice, tr.notice_expand",
     .number_cell = "td.no",
     .more_links = "td.title a[href*='theqoo.net/']",
     .more_id_re = R"(/[?&]document_srl=(\d{5,})/)",
     .not_link = "a.replyNum",
     .views = "td.m_no",
     .name_sep = kTheqooSep,
     .name_side = NameSide::After,
     .site_name = kTheqooSite},
};

// Naver Cafe boards keep the title rule of any other site.
inline constexpr BoardMarkup kNavercafeLayouts[] = {
    {.page = "ul.list_area > li.board_box > a.txt_area",
     .row = "ul.list_area > li",
     .not_post = "li.board_notice",
     .title = "strong.tit",
     .writer = ".user_area .nick .ellip",
     .comments = ".link_comment .num",
     .views = ".user_area .no"},
    {.row = "tr",
     .not_post = "tr.board-notice, .board-tag",
     .not_link = "a.cmt",
     .writer = ".ArticleBoardWriterInfo .nickname, td.p-nick a, .pers_nick_area a",
     .comments = "a.cmt",
     .views = "td.type_readCount, td.td_view",
     .likes = "td.type_likeCount, td.td_likes"},
};

// One row per site: the site key (Sub.site, compared exactly), the
// selectors of its list pages, and the layouts the site serves them in.
// Every other site key reads by kOtherBoardSelectors alone.
struct BoardSite {
  std::string_view site;
  const BoardSelectors* selectors;
  std::span<const BoardMarkup> layouts;
};

inline constexpr BoardSelectors kDcinsideSelectors = {
    ".gall_tit a[href*='/board/view/'], td.gall_tit a",
    R"(/[?&]no=(\d+)/)",
    ".gall_writer",
    ".reply_num",
    ".gall_count",
    ".gall_recommend"};
inline constexpr BoardSelectors kFmkoreaSelectors = {
    ".fm_best_widget a.title, .title a[href*='/'], li .title a",
    R"(/\/(\d{6,})/)",
    ".author a, .member_plate",
    ".comment_count, .replyNum",
    ".count",
    ".voted_count"};
inline constexpr BoardSelectors kPpomppuSelectors = {
    "a[href*='view.php']",         R"(/[?&]no=(\d+)/)", ".list_name, .baseList-name",
    ".list_comment2, .baseList-c", ".baseList-views",   ".baseList-rec"};
inline constexpr BoardSelectors kTheqooSelectors = {
    "td.title a[href^='/'], .title a[href^='/hot/']",
    R"(/\/(?:hot\/)?(\d{5,})/)",
    ".author",
    ".replyNum",
    ".readNum",
    ".voteNum"};

inline constexpr BoardSite kBoardSites[] = {
    {"dcinside", &kDcinsideSelectors, kDcinsideLayouts},
    {"fmkorea", &kFmkoreaSelectors, kFmkoreaLayouts},
    {"ppomppu", &kPpomppuSelectors, kPpomppuLayouts},
    {"theqoo", &kTheqooSelectors, kTheqooLayouts},
    {"navercafe", &kOtherBoardSelectors, kNavercafeLayouts},
};

// The markup rows of a site key, compared exactly, in table order; none for
// every other site.
std::span<const BoardMarkup> board_markup(std::string_view site);

// The row labels of the cafe home feed, tried in this order.
inline constexpr std::string_view kCafeKinds = "['게시판', '키워드', '멤버']";

// Post links of the cafe feed and the blog feed as regular-expression
// literals: group 1 (or 3) the cafe or blog id, group 2 (or 4) the number.
std::string cafe_link_pattern();
std::string blog_link_pattern();

// The scripts as embedded. The templates keep their placeholders.
std::string_view scroll_script();          // SCROLL_SCRIPT
std::string_view feed_report_template();   // FEED_REPORT_TEMPLATE
std::string_view board_scan_template();    // BOARD_SCAN_TEMPLATE
std::string_view own_activity_template();  // OWN_ACTIVITY_SCRIPT, with __TOKEN__
std::string_view blog_name_template();     // BLOG_NAME_SCRIPT, with __CID__

// Every script that reports also gets `token`, the one-time token of its
// run, which each of its reports carries.
//
// The feed report filled: `match` and `kinds` are script code, the others
// texts. Each placeholder is replaced once; a value that happens to hold a
// placeholder's name is left as it is.
std::string report_script(std::string_view match, std::string_view kinds, std::string_view prefix,
                          std::string_view defkind, std::string_view src, std::string_view token);
// The feed report with the values of the cafe source and of the blog source.
std::string cafe_report_script(std::string_view token);
std::string blog_report_script(std::string_view token);

// The board scan of one subscription: its room id "sub:" + id and the rows
// of BOARD_SELECTORS and BOARD_MARKUP for its site.
std::string board_script(const Sub& sub, std::string_view token);

// The blog-name script for a blog room's full id ("blog:" + blog id).
std::string blog_name_script(std::string_view cid, std::string_view token);

// The own-activity script.
std::string own_activity_script(std::string_view token);

// A filled report script of `source` that runs at once on a parsed
// document; on one still arriving, `settle` after it is parsed, or at
// `bound` if it is still arriving then. While it waits it reports "wait"
// under `token`.
std::string when_parsed_script(std::string_view scan, std::string_view source,
                               std::string_view token, std::chrono::milliseconds bound,
                               std::chrono::milliseconds settle);

// `text` escaped for the inside of a single- or double-quoted script string
// literal: quotes, backslashes and control characters escaped as JSON does,
// and also "<", ">", U+2028 and U+2029, so the literal can't end early even
// in an HTML script element; malformed UTF-8 becomes U+FFFD.
std::string js_string_body(std::string_view text);

}  // namespace pallimo
