/*
 * Checks the scripts injected into pages. Each template must keep its __NAME__ placeholders and
 * each filled script must have none left. Text values must come out as string literals that read
 * back unchanged, while link patterns and kind lists go in as code. The per-site selector and
 * markup tables are checked for their rows, their fallback and their patterns. literal_after reads
 * a script literal and as_regex compiles a /.../ pattern as ECMAScript, so both tests read values
 * the way the page would. The hosts written into the scripts are compared with the endpoints
 * config.
 */
#include "watch/page_scripts.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "config/endpoints.h"

namespace pallimo {
namespace {

// Encodes one code point as UTF-8 in one to four bytes; for 0xFFFD the three-byte branch gives EF
// BF BD.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads the script string literal that follows `anchor` the way the engine
// would, and checks that a ";" ends the statement right after it. None when
// the literal is malformed, ends early or holds a raw line break.
std::optional<std::string> literal_after(const std::string& script, const std::string& anchor) {
  // Only the first occurrence of the anchor is read.
  size_t at = script.find(anchor);
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + anchor.size();
  // The quote must follow the anchor directly. Either quote kind opens a literal, and only the
  // same kind closes it.
  if (i >= script.size() || (script[i] != '\'' && script[i] != '"')) return std::nullopt;
  const char quote = script[i++];
  std::string out;
  uint32_t high = 0;
  while (i < script.size()) {
    char c = script[i++];
    if (c == quote) {
      // A high surrogate left unpaired at the closing quote reads as U+FFFD.
      if (high) append_utf8(out, 0xFFFD);
      if (i >= script.size() || script[i] != ';') return std::nullopt;
      return out;
    }
    // A raw CR or LF gives none, and U+2028 and U+2029 are treated the same way. Those two are
    // compared as the three UTF-8 bytes that start at the current character.
    if (c == '\n' || c == '\r' || script.compare(i - 1, 3, "\u2028") == 0 ||
        script.compare(i - 1, 3, "\u2029") == 0)
      return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character leaves the literal unclosed.
    if (i >= script.size()) return std::nullopt;
    char e = script[i++];
    uint32_t cp;
    switch (e) {
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      case 'b': out += '\b'; continue;
      case 'f': out += '\f'; continue;
      // Takes the next four characters as hex digits.
      case 'u':
        if (i + 4 > script.size()) return std::nullopt;
        cp = static_cast<uint32_t>(std::stoul(script.substr(i, 4), nullptr, 16));
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          high = cp;
          continue;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF && high)
          cp = 0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00);
        high = 0;
        append_utf8(out, cp);
        continue;
      default: out += e; continue;
    }
  }
  // Running out of input before the closing quote gives none.
  return std::nullopt;
}

// Backslash-escapes each dot, so a.b becomes a\.b, the form the link patterns use for their hosts.
std::string regex_host(std::string_view host) {
  std::string out;
  for (char c : host) {
    if (c == '.') out += '\\';
    out += c;
  }
  return out;
}

// Builds a Sub with only id and site set; the default site is one of the four with their own
// selectors.
Sub sub_with(std::string id, std::string site = "dcinside") {
  Sub s;
  s.id = std::move(id);
  s.site = std::move(site);
  return s;
}

// Matches any leftover placeholder: two underscores, then capitals or digits, then two
// underscores.
const std::regex kPlaceholder("__[A-Z0-9]+__");

// Templates must hold every placeholder their fill functions replace. Filled scripts must hold
// none, for sites in the table, sites outside it and the empty site alike.
TEST(PageScripts, TemplatesCarryTheirPlaceholdersAndFilledScriptsNone) {
  for (const char* p :
       {"__MATCH__", "__KINDS__", "__PREFIX__", "__DEFKIND__", "__SRC__", "__TOKEN__"})
    EXPECT_NE(feed_report_template().find(p), std::string_view::npos) << p;
  for (const char* p :
       {"__CID__", "__LINKSEL__", "__IDRE__", "__W__", "__C__", "__V__", "__R__", "__LAYOUTS__"})
    EXPECT_NE(board_scan_template().find(p), std::string_view::npos) << p;
  EXPECT_NE(blog_name_template().find("__CID__"), std::string_view::npos);
  ASSERT_FALSE(scroll_script().empty());
  ASSERT_FALSE(own_activity_template().empty());

  std::vector<std::pair<std::string, std::string>> filled = {
      {"cafe", cafe_report_script("t")},
      {"blog", blog_report_script("t")},
      {"blog name", blog_name_script("blog:hanul", "t")},
      {"scroll", std::string(scroll_script())},
      {"own activity", own_activity_script("t")},
  };
  for (const char* site : {"dcinside", "fmkorea", "ppomppu", "theqoo", "navercafe", "clien", ""})
    filled.emplace_back(std::string("board ") + site, board_script(sub_with("7", site), "t"));
  for (const auto& [name, script] : filled)
    EXPECT_FALSE(std::regex_search(script, kPlaceholder)) << name;
}

// A list query of a one-part selector straight on the engine kept every
// document it read alive after the view left it; the scripts query lists
// through their one helper, which never does.
TEST(PageScripts, ReportScriptsQueryListsOnlyThroughTheirHelper) {
  const std::vector<std::pair<std::string, std::string>> scripts = {
      {"cafe", cafe_report_script("t")},
      {"blog", blog_report_script("t")},
      {"blog name", blog_name_script("blog:hanul", "t")},
      {"own activity", own_activity_script("t")},
      {"board dcinside", board_script(sub_with("7"), "t")},
      {"board other", board_script(sub_with("7", ""), "t")},
  };
  const std::string helper =
      "function findAll(root, sel) { return root.querySelectorAll(':is(' + sel + ')'); }";
  for (const auto& [name, script] : scripts) {
    SCOPED_TRACE(name);
    // The helper holds one querySelectorAll( call. Finding none past the first one means the
    // helper is the only place the script queries a list.
    const size_t at = script.find("querySelectorAll(");
    ASSERT_NE(script.find(helper), std::string::npos);
    EXPECT_EQ(script.find("querySelectorAll(", at + 1), std::string::npos);
  }
}

// Patterns and kind lists go in as raw code; prefix, default kind and source go in as string
// literals, and the cafe prefix is empty.
TEST(PageScripts, CodeValuesAreInsertedAsCode) {
  std::string cafe = cafe_report_script("t");
  EXPECT_NE(cafe.find("const MATCH = " + cafe_link_pattern() + ";"), std::string::npos);
  EXPECT_NE(cafe.find("const KINDS = ['게시판', '키워드', '멤버'];"), std::string::npos);
  EXPECT_EQ(literal_after(cafe, "const PREFIX = "), "");
  EXPECT_EQ(literal_after(cafe, "const DEFKIND = "), "게시판");
  EXPECT_EQ(literal_after(cafe, "const SRC = "), "cafe");

  std::string blog = blog_report_script("t");
  EXPECT_NE(blog.find("const MATCH = " + blog_link_pattern() + ";"), std::string::npos);
  EXPECT_NE(blog.find("const KINDS = [];"), std::string::npos);
  EXPECT_EQ(literal_after(blog, "const PREFIX = "), "blog:");
  EXPECT_EQ(literal_after(blog, "const DEFKIND = "), "블로그");
  EXPECT_EQ(literal_after(blog, "const SRC = "), "blog");
}

// Every value must read back exactly from each literal it fills. Quotes, backslashes, line breaks,
// line separators, NUL and placeholder names all stay plain text; an invalid UTF-8 byte reads back
// as U+FFFD, and valid UTF-8 is kept.
TEST(PageScripts, FilledTextsCannotLeaveTheirStringLiteral) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"it's", "it's"},
      {"say \"hi\"", "say \"hi\""},
      {"back\\slash\\", "back\\slash\\"},
      {"</script><script>alert(1)</script>", "</script><script>alert(1)</script>"},
      {"line\nbreak\rand\ttab", "line\nbreak\rand\ttab"},
      {"sep\u2028ara\u2029tors", "sep\u2028ara\u2029tors"},
      {std::string("nul\0x", 5), std::string("nul\0x", 5)},
      {"__LINKSEL__ __W__ __CID__", "__LINKSEL__ __W__ __CID__"},  // not filled again
      {"broken \xff utf-8", "broken \uFFFD utf-8"},
      {"한글 😀", "한글 😀"},
  };
  for (const auto& [value, reads_as] : cases) {
    SCOPED_TRACE(value);
    // One value fills both the sub id and the token. The id reads back with the sub: prefix, and W
    // keeps its selector from the table.
    std::string board = board_script(sub_with(value), value);
    EXPECT_EQ(literal_after(board, "const TOKEN = "), reads_as);
    EXPECT_EQ(literal_after(board, "const CID = "), "sub:" + reads_as);
    EXPECT_EQ(literal_after(board, "const W = "), ".gall_writer");
    // A closing script tag in the value must never appear raw anywhere in the script.
    EXPECT_EQ(board.find("</script"), std::string::npos);

    std::string name = blog_name_script("blog:" + value, value);
    EXPECT_EQ(literal_after(name, "const CID = "), "blog:" + reads_as);

    // All four text arguments share one value, so this checks escaping rather than which slot each
    // argument fills.
    std::string report = report_script(cafe_link_pattern(), "[]", value, value, value, value);
    EXPECT_EQ(literal_after(report, "const PREFIX = "), reads_as);
    EXPECT_EQ(literal_after(report, "const DEFKIND = "), reads_as);
    EXPECT_EQ(literal_after(report, "const SRC = "), reads_as);
    EXPECT_EQ(literal_after(report, "const TOKEN = "), reads_as);
    EXPECT_EQ(literal_after(name, "const TOKEN = "), reads_as);
  }
}

// Four sites have their own selectors. Any other name, even one differing only in case or a
// trailing space, gets the fallback, whose four text selectors are empty.
TEST(PageScripts, SelectorTableHasTheFourSitesAndAFallback) {
  std::set<std::string_view> keys;
  for (const auto& row : kBoardSites)
    if (row.selectors != &kOtherBoardSelectors) keys.insert(row.site);
  EXPECT_EQ(keys, (std::set<std::string_view>{"dcinside", "fmkorea", "ppomppu", "theqoo"}));

  for (const char* other : {"navercafe", "", "DCINSIDE", "dcinside ", "clien"}) {
    const BoardSelectors& row = board_selectors(other);
    EXPECT_EQ(&row, &kOtherBoardSelectors) << other;
  }
  EXPECT_TRUE(kOtherBoardSelectors.writer.empty() && kOtherBoardSelectors.comments.empty() &&
              kOtherBoardSelectors.views.empty() && kOtherBoardSelectors.likes.empty());

  // Fills each table row plus one unknown site. Link, writer, comments, views and likes must come
  // back as literals, and the id pattern must go in as code.
  std::vector<std::pair<std::string, BoardSelectors>> rows;
  for (const auto& site : kBoardSites) rows.emplace_back(site.site, *site.selectors);
  rows.emplace_back("clien", kOtherBoardSelectors);
  for (const auto& [site, row] : rows) {
    SCOPED_TRACE(site);
    std::string script = board_script(sub_with("42", site), "t");
    EXPECT_EQ(literal_after(script, "const LINKSEL = "), std::string(row.link));
    EXPECT_NE(script.find("const IDRE = " + std::string(row.id_re) + ";"), std::string::npos);
    EXPECT_EQ(literal_after(script, "const W = "), std::string(row.writer));
    EXPECT_EQ(literal_after(script, "const C = "), std::string(row.comments));
    EXPECT_EQ(literal_after(script, "const V = "), std::string(row.views));
    EXPECT_EQ(literal_after(script, "const R = "), std::string(row.likes));
    EXPECT_EQ(literal_after(script, "const CID = "), "sub:42");
  }
}

// The patterns as the engine reads them (ECMAScript), without their slashes.
std::regex as_regex(const std::string& literal) {
  // Drops one character from each end, so it needs a literal that starts and ends with a slash, as
  // checked below.
  return std::regex(literal.substr(1, literal.size() - 2), std::regex::ECMAScript);
}

// Each site has one row, and each layout names its post rows. Five sites here against four with
// their own selectors above means one row uses the fallback selectors yet still carries layouts.
// Unknown names, case and space variants included, give no layouts.
TEST(PageScripts, MarkupTableHasTheFiveSitesWithTheirLayoutsTogether) {
  std::set<std::string_view> keys;
  for (const auto& row : kBoardSites) {
    EXPECT_TRUE(keys.insert(row.site).second) << row.site << ": one row per site";
    for (const auto& layout : row.layouts)
      EXPECT_FALSE(layout.row.empty()) << row.site << ": every layout names its post rows";
  }
  EXPECT_EQ(keys,
            (std::set<std::string_view>{"dcinside", "fmkorea", "ppomppu", "theqoo", "navercafe"}));
  for (std::string_view site : keys) {
    std::span<const BoardMarkup> layouts = board_markup(site);
    ASSERT_FALSE(layouts.empty()) << site;
    // Only the last layout of a site may apply to any page; a phone layout
    // is taken only where its own mark is found.
    for (size_t i = 0; i < layouts.size(); ++i)
      EXPECT_EQ(layouts[i].page.empty(), i + 1 == layouts.size()) << site << " " << i;
    // Naver Cafe keeps the title rule of every other site.
    for (const auto& l : layouts) EXPECT_EQ(l.name_sep.empty(), site == "navercafe") << site;
  }
  for (const char* other : {"", "clien", "NAVERCAFE", "dcinside "})
    EXPECT_TRUE(board_markup(other).empty()) << other;
}

// The layouts array must hold one {page: object per layout of the site, none for an unknown site.
// row and notPost must appear as single-quoted literals escaped by js_string_body.
TEST(PageScripts, LayoutsAreFilledAsOneArrayBesideTheSelectors) {
  for (const char* site : {"dcinside", "fmkorea", "ppomppu", "theqoo", "navercafe", "clien"}) {
    SCOPED_TRACE(site);
    std::string script = board_script(sub_with("42", site), "t");
    size_t at = script.find("const LAYOUTS = [");
    ASSERT_NE(at, std::string::npos);
    // The first ]; after the array's start is taken as its end.
    size_t end = script.find("];", at);
    ASSERT_NE(end, std::string::npos);
    std::string layouts = script.substr(at, end - at);
    size_t objects = 0;
    for (size_t p = layouts.find("{page: "); p != std::string::npos;
         p = layouts.find("{page: ", p + 1))
      ++objects;
    EXPECT_EQ(objects, board_markup(site).size());
    // Every text stays inside its literal: no raw line break or quote
    // ends one early, and the site's selectors are filled as they stand.
    for (const auto& l : board_markup(site)) {
      EXPECT_NE(layouts.find("row: '" + js_string_body(l.row) + "'"), std::string::npos);
      EXPECT_NE(layouts.find("notPost: '" + js_string_body(l.not_post) + "'"), std::string::npos);
    }
    EXPECT_EQ(literal_after(script, "const W = "), std::string(board_selectors(site).writer));
  }
}

// Each nonempty pattern field must be a /.../ literal that compiles as an ECMAScript regex.
TEST(PageScripts, EveryMarkupPatternIsAScriptRegex) {
  for (const auto& site : kBoardSites) {
    for (const auto& row : site.layouts) {
      for (std::string_view literal : {row.more_id_re, row.board_re, row.name_sep, row.site_name}) {
        if (literal.empty()) continue;
        SCOPED_TRACE(std::string(site.site) + " " + std::string(literal));
        ASSERT_GE(literal.size(), 2u);
        EXPECT_EQ(literal.front(), '/');
        EXPECT_EQ(literal.back(), '/');
        EXPECT_NO_THROW(as_regex(std::string(literal)));
      }
    }
  }
}

struct IdCase {
  std::string site, href, no;  // no empty: not read as a post
};

// The site's main id pattern is tried first, then each layout's extra pattern in order, until one
// matches; group 1 is the post number. Links with a trailing non-digit, or with no post number,
// must give none.
TEST(PageScripts, ArticleNumbersInBothAddressForms) {
  const IdCase cases[] = {
      {"fmkorea", "https://www.fmkorea.com/8812940215", "8812940215"},
      {"fmkorea", "https://www.fmkorea.com/best/8812345601", "8812345601"},
      {"fmkorea",
       "https://www.fmkorea.com/index.php?mid=best&document_srl=8812345577&listStyle=webzine",
       "8812345577"},
      {"fmkorea", "https://www.fmkorea.com/index.php?mid=x&document_srl=12345", ""},
      {"theqoo", "https://theqoo.net/hot/4380012345", "4380012345"},
      {"theqoo", "https://theqoo.net/index.php?mid=square&page=2&document_srl=4401000003",
       "4401000003"},
      {"theqoo", "https://theqoo.net/index.php?mid=square&page=2", ""},
      {"ppomppu", "https://www.ppomppu.co.kr/zboard/zboard.php?id=freeboard&no=10234567",
       "10234567"},
      {"ppomppu",
       "https://www.ppomppu.co.kr/zboard/view.php?id=ppomppu&page=1&divpage=119&&no=612990",
       "612990"},
      // Phone lists.
      {"dcinside", "https://m.dcinside.com/board/programming/2845121", "2845121"},
      {"dcinside", "https://m.dcinside.com/board/programming/2845121?recommend=1&page=2",
       "2845121"},
      {"dcinside", "https://m.dcinside.com/board/dayuk_mini/58217#comment_box", "58217"},
      {"dcinside", "https://m.dcinside.com/board/programming?page=2", ""},
      {"dcinside", "https://m.dcinside.com/board/programming/2845121x", ""},
      {"ppomppu", "https://m.ppomppu.co.kr/new/bbs_view.php?id=freeboard&no=9912345&page=1",
       "9912345"},
      {"theqoo", "https://theqoo.net/index.php?mid=hot&filter_mode=normal&document_srl=4380012345",
       "4380012345"},
      {"navercafe",
       "https://m.cafe.naver.com/ca-fe/web/cafes/10050146/articles/61186?fromList=true", "61186"},
  };
  for (const auto& c : cases) {
    std::smatch m;
    std::regex first = as_regex(std::string(board_selectors(c.site).id_re));
    bool found = std::regex_search(c.href, m, first);
    for (const auto& layout : board_markup(c.site)) {
      // Stops trying once a pattern has matched, and skips layouts with no extra pattern.
      if (found || layout.more_id_re.empty()) continue;
      found = std::regex_search(c.href, m, as_regex(std::string(layout.more_id_re)));
    }
    EXPECT_EQ(found ? m[1].str() : "", c.no) << c.site << " " << c.href;
  }
}

struct LinkCase {
  std::string href;
  std::string rid;  // empty: no post
  std::string no;
};

// The cafe pattern gives the cafe id in group 1 and the post number in group 2. A host where the
// dot is replaced by another character must not match, nor a path ending in a name instead of a
// number.
TEST(PageScripts, LinkPatternsFindPostsOnTheServicesHosts) {
  const std::vector<LinkCase> cafe_cases = {
      {"https://cafe.naver.com/mycafe/1001", "mycafe", "1001"},
      {"https://m.cafe.naver.com/my-cafe_2/55?ref=feed", "my-cafe_2", "55"},
      {"https://cafexnaver.com/fake/999", "", ""},
      {"https://cafe.naver.com/mycafe", "", ""},
      {"https://cafe.naver.com/mycafe/notice", "", ""},
  };
  std::regex cafe = as_regex(cafe_link_pattern());
  for (const auto& c : cafe_cases) {
    std::smatch m;
    bool found = std::regex_search(c.href, m, cafe);
    EXPECT_EQ(found, !c.rid.empty()) << c.href;
    if (found && !c.rid.empty()) {
      EXPECT_EQ(m[1].str(), c.rid) << c.href;
      EXPECT_EQ(m[2].str(), c.no) << c.href;
    }
  }

  // The blog pattern has two forms: path links fill groups 1 and 2, PostView query links fill
  // groups 3 and 4. The query form still matches with a raw line break between its parameters.
  const std::vector<LinkCase> blog_cases = {
      {"https://blog.naver.com/hanul/223344556677", "hanul", "223344556677"},
      {"https://m.blog.naver.com/moon-light_1/22331111", "moon-light_1", "22331111"},
      {"https://blog.naver.com/PostView.naver?blogId=river_k&redirect=Dlog&logNo=2233", "river_k",
       "2233"},
      {"https://blog.naver.com/PostView.naver?blogId=river_k&x=\n&logNo=77", "river_k", "77"},
      {"https://blogxnaver.com/hanul/1", "", ""},
      {"https://blog.naver.com/PostViewxnaver?blogId=a&logNo=1", "", ""},
      {"https://blog.naver.com/hanul", "", ""},
  };
  std::regex blog = as_regex(blog_link_pattern());
  for (const auto& c : blog_cases) {
    std::smatch m;
    bool found = std::regex_search(c.href, m, blog);
    EXPECT_EQ(found, !c.rid.empty()) << c.href;
    if (found && !c.rid.empty()) {
      EXPECT_EQ(m[1].matched ? m[1].str() : m[3].str(), c.rid) << c.href;
      EXPECT_EQ(m[2].matched ? m[2].str() : m[4].str(), c.no) << c.href;
    }
  }
}

TEST(PageScripts, HostsWrittenIntoTheScriptsAreTheServicesHosts) {
  // The blog home pattern of the feed report and the article test of the
  // own-activity script have no placeholder; they must follow the endpoints.
  EXPECT_NE(feed_report_template().find(regex_host(endpoints::kBlogHost) + "\\/"),
            std::string_view::npos);
  EXPECT_NE(own_activity_template().find(regex_host(endpoints::kCafeHost) + "\\/"),
            std::string_view::npos);
  // rfind from position 0 tests that the pattern starts with a slash, then the escaped host, then
  // an escaped slash.
  EXPECT_EQ(cafe_link_pattern().rfind("/" + regex_host(endpoints::kCafeHost) + "\\/", 0), 0u);
  EXPECT_EQ(blog_link_pattern().rfind("/" + regex_host(endpoints::kBlogHost) + "\\/", 0), 0u);
}

}  // namespace
}  // namespace pallimo
