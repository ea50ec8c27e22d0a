/*
 * Tests how command URLs are read. parse_command_url gives validity, a lower-cased scheme, the
 * host as written, and the query as decoded name/value pairs; query_letter, query_value and
 * query_int look values up in that result. The main check, expect_same_reading, demands agreement
 * with the general parse_url followed by decode_form, over hand-picked edge texts and twenty
 * thousand random mixes of risky pieces. Form decoding, integer reading and two mappings from
 * report data are tested separately.
 */
#include "command_url/query.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "util/url.h"
#include "util/utf8.h"

namespace pallimo {
namespace {

TEST(CommandUrlQuery, FormDecoding) {
  // For the repeated k, the first pair wins. "&&" makes no pair, x has no '=' and reads as empty,
  // and '+' becomes a space while %2B becomes '+'.
  CommandUrl url =
      parse_command_url("tl-cmd://feed/?k=done&k=count&n=cafe&&x&t=a+b%2Bc&bad=%ZZ%e4");
  ASSERT_TRUE(url.valid);
  EXPECT_EQ(url.scheme, "tl-cmd");
  EXPECT_EQ(url.host, "feed");
  EXPECT_EQ(query_letter(url, 'k'), "done") << "the first pair wins";
  EXPECT_EQ(query_letter(url, 'n'), "cafe");
  EXPECT_EQ(query_letter(url, 't'), "a b+c");
  EXPECT_EQ(query_value(url, "x"), "");
  // %ZZ is no escape and stays as written. %e4 decodes to a lone byte that is not UTF-8 on its
  // own, so it becomes U+FFFD, bytes EF BF BD.
  EXPECT_EQ(query_value(url, "bad"), "%ZZ\xEF\xBF\xBD") << "bad escapes kept, bad UTF-8 replaced";
  EXPECT_EQ(query_value(url, "missing"), "");
  EXPECT_EQ(query_value(parse_command_url("tl-cmd://feed/?%6B=new"), "k"), "new")
      << "names are decoded too";
  EXPECT_EQ(query_letter(parse_command_url("tl-cmd://feed/?t=%ED%95%9C%EA%B8%80#k=x"), 't'), "한글")
      << "the fragment is not part of the query";
}

TEST(CommandUrlQuery, HostsAndSchemes) {
  // Without "//" after the scheme there is no host.
  EXPECT_FALSE(parse_command_url("tl-cmd:feed?k=done").host);
  // The scheme is stored in lower case, while the host keeps its case.
  EXPECT_EQ(parse_command_url("TL-CMD://Feed/?k=done").scheme, "tl-cmd");
  EXPECT_EQ(parse_command_url("TL-CMD://Feed/?k=done").host, "Feed") << "host kept as written";
  EXPECT_FALSE(parse_command_url("not a url").valid);
}

// A command URL reads as the full address parser reads the text, whether
// or not it takes the shortcut for our own reports' shape.
void expect_same_reading(const std::string& text) {
  // Prints the text with gtest's printer, so control and non-ASCII bytes show readably in failure
  // messages.
  const std::string shown = ::testing::PrintToString(text);
  const std::optional<ParsedUrl> parsed = parse_url(text);
  const CommandUrl got = parse_command_url(text);
  ASSERT_EQ(got.valid, parsed.has_value()) << shown;
  if (!parsed) return;
  EXPECT_EQ(got.scheme, parsed->scheme) << shown;
  // The full parser's host counts only when has_host() says there is one.
  EXPECT_EQ(got.host, parsed->has_host() ? parsed->host : std::nullopt) << shown;
  // A URL without a query must give an empty query, not one decoded from nothing.
  EXPECT_EQ(got.query, parsed->query ? decode_form(*parsed->query) : decltype(got.query){})
      << shown;
}

// Texts at each edge of our own reports' shape: each must read as the full
// address parser reads it, whichever way it is read.
TEST(CommandUrlQuery, ReadsAsTheFullParserDoes) {
  // A long value checks reading at length, once ending cleanly and once ending with a stray lead
  // byte.
  const std::string long_value(100000, 'a');
  const std::string cases[] = {
      "tl-cmd://feed/?k=new&c=cafe1&t=%EC%83%88%20%EA%B8%80&tk=x",
      "tl-cmd://feed/?k=done&k=count&n=cafe&&x&t=a+b%2Bc&bad=%ZZ%e4",
      "tl-cmd://feed/?%6B=new&=v&k=&&&",
      "tl-cmd://feed/?t=%&t=%4&t=%4G&t=%%41&t=%G4&t=100%",
      "tl-cmd://feed/?t=%E4%B8&t=%C0%AF&t=%ED%A0%80&t=%F0%9F%98%80",
      "tl-cmd://feed/?t=+&t=%2B+%2b&t=++%20",
      "tl-cmd://feed/?t=\xED\x95\x9C\xEA\xB8\x80&t=%\xED\x95\x9C&t=%4\xED\x95\x9C",
      "tl-cmd://feed/?t=%E4\xB8\x80&t=\xE4%B8%80&t=\xE4\xB8",
      "tl-cmd://feed/?t=\xC0\xAF&t=\xFF&t=\x7F",
      "tl-cmd://feed/?t=<a href=\"x\">'</a>&u=a|b^c{d}`[e]\\",
      "tl-cmd://feed/?t=a?b=c/d",
      "tl-cmd://feed/?t=a#k=x",
      "tl-cmd://feed/?t=a b",
      "tl-cmd://feed/?t=a\tb\nc\rd",
      "tl-cmd://feed/?t=a\x01"
      "b",
      " tl-cmd://feed/?t=a",
      "tl-cmd://feed/?t=a ",
      "tl-cmd://feed/?t=a\x01",
      "tl-cmd://feed/?t=" + long_value,
      "tl-cmd://feed/?t=" + long_value + "\xE4",
      "tl-cmd://feed?k=x",
      "tl-cmd://feed",
      "tl-cmd://feed/",
      "tl-cmd://feed/a/../b?k=x",
      "tl-cmd://feed/%2e%2e/?k=x",
      "tl-cmd://Feed2/?k=x",
      "tl-cmd://fe-ed/?k=x",
      "tl-cmd://fe%41ed/?k=x",
      "tl-cmd://feed:80/?k=x",
      "tl-cmd://feed:x/?k=x",
      "tl-cmd://user@feed/?k=x",
      "tl-cmd://[::1]/?k=x",
      "tl-cmd://[bad/?k=x",
      "tl-cmd://fe<ed/?k=x",
      "tl-cmd://\xED\x95\x9C/?k=x",
      "tl-cmd:///?k=x",
      "tl-cmd://?k=x",
      "tl-cmd://",
      "tl-cmd:feed?k=x",
      "tl-cmd:/feed?k=x",
      "TL-CMD://feed/?k=x",
      "tl-cmd\\://feed/?k=x",
      "https://cafe.naver.com/x?k=new",
      "http://[bad/",
      "about:blank",
      "not a url",
      "",
  };
  for (const std::string& text : cases) expect_same_reading(text);
}

// Many texts made of the pieces where the two readings could part: escapes
// whole and cut short, "+", blanks and controls, non-ASCII and stray bytes,
// the separators of the address and of the form.
TEST(CommandUrlQuery, ReadsMixedTextsAsTheFullParserDoes) {
  const char* const heads[] = {"tl-cmd://feed/?", "tl-cmd://feed?",   "tl-cmd://log/",  "tl-cmd://",
                               "tl-cmd:",         " tl-cmd://feed/?", "TL-cmd://feed/?"};
  const char* const pieces[] = {"k",   "=",      "&",    "+",    "%",        "%2", "%2B",
                                "%E4", "%B8%80", "%zz",  "\xE4", "\xB8\x80", "한", "\xFF",
                                " ",   "\t",     "#",    "?",    "/",        ":",  "@",
                                "<",   "\"",     "\x7F", "\x01", "A",        "9"};
  // A fixed seed produces the same texts on every run, so a failing one can be found again.
  std::mt19937 random(20261216);
  for (int n = 0; n < 20000; ++n) {
    // Each text is one head followed by 0 to 11 pieces.
    std::string text = heads[random() % std::size(heads)];
    for (int length = static_cast<int>(random() % 12); length > 0; --length)
      text += pieces[random() % std::size(pieces)];
    expect_same_reading(text);
  }
}

TEST(CommandUrlQuery, FormDecodingEdges) {
  struct Case {
    const char* query;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"", {}},
      {"&&&", {}},
      {"=", {{"", ""}}},
      {"k", {{"k", ""}}},
      {"k=a=b", {{"k", "a=b"}}},
      {"k=1&k=2", {{"k", "1"}, {"k", "2"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"t=%2B%2b+", {{"t", "++ "}}},
      {"t=%", {{"t", "%"}}},
      {"t=%4", {{"t", "%4"}}},
      {"t=%4g%%41", {{"t", "%4g%A"}}},
      {"t=%%2B", {{"t", "%+"}}},
      {"t=%+2B", {{"t", "% 2B"}}},
      {"t=%26x%3D", {{"t", "&x="}}},
      {"t=%00", {{"t", std::string(1, '\0')}}},
      {"t=%ED%95%9C", {{"t", "한"}}},
      {"t=%ED%95", {{"t", "\xEF\xBF\xBD"}}},
      {"t=%ED%A0%80", {{"t", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
      {"t=%FFa",
       {{"t",
         "\xEF\xBF\xBD"
         "a"}}},
      {"%ED%95%9C=%ED", {{"한", "\xEF\xBF\xBD"}}},
  };
  // Each query is split at '&' and at the first '='. An escape counts only with two hex digits, so
  // "%+2B" keeps '%', turns '+' into a space and leaves "2B". Bytes that don't form UTF-8 become
  // U+FFFD: three of them for ED A0 80, but one for the cut-short ED 95.
  for (const Case& c : cases) EXPECT_EQ(decode_form(c.query), c.want) << c.query;
}

TEST(CommandUrlQuery, RawCharactersAsTheEngineHandsThemOver) {
  struct Case {
    const char* url;
    const char* m;
  } cases[] = {
      {"tl-cmd://log/?m=[hello]", "[hello]"},
      {"tl-cmd://log/?m=a|b^c{d}", "a|b^c{d}"},
      {"tl-cmd://log/?m=한글 %", "한글 %"},
      {"tl-cmd://log/?m=a\tb", "ab"},  // tabs and newlines are dropped by the parser
  };
  // Characters left raw, such as brackets, spaces, non-ASCII and a lone '%', reach the value
  // unchanged, while a tab is dropped.
  for (const Case& c : cases) {
    CommandUrl url = parse_command_url(c.url);
    EXPECT_EQ(url.host, "log") << c.url;
    EXPECT_EQ(query_letter(url, 'm'), c.m) << c.url;
  }
}

TEST(CommandUrlQuery, Integers) {
  struct Case {
    const char* query;
    int64_t want;
  } cases[] = {
      {"cc=12", 12},
      {"cc=-3", -3},
      {"cc=%2B5", 5},
      {"cc=+5", 0},
      {"cc=1.5", 0},
      {"cc=", 0},
      {"cc=-", 0},
      {"cc=12345678901234567890", 0},
      {"cc=9223372036854775807", INT64_MAX},
      {"cc=-9223372036854775808", INT64_MIN},
      {"cc=9223372036854775808", 0},
      {"cc=1%20", 0},
      {"x=1", 0},
  };
  // query_int reads a sign and digits from the decoded value. %2B5 decodes to "+5" and reads 5,
  // but a raw "+5" decodes to " 5" and reads 0. Out-of-range values, decimals, trailing blanks and
  // missing names also give 0, while both int64 limits read exactly.
  for (const Case& c : cases)
    EXPECT_EQ(query_int(parse_command_url(std::string("tl-cmd://feed/?") + c.query), "cc"), c.want)
        << c.query;
}

TEST(ReportMappings, KindFromLabel) {
  EXPECT_EQ(kind_from_label("게시판"), Kind::Board);
  EXPECT_EQ(kind_from_label("키워드"), Kind::Keyword);
  EXPECT_EQ(kind_from_label("멤버"), Kind::Member);
  EXPECT_EQ(kind_from_label("내활동"), Kind::Mine);
  EXPECT_EQ(kind_from_label("블로그"), Kind::Blog);
  // Labels must match exactly: a space inside or at the end, or an empty label, gives Kind::Etc.
  for (const char* other : {"내 활동", "이웃새글", "", "게시판 "})
    EXPECT_EQ(kind_from_label(other), Kind::Etc) << other;
}

// Returns the path after the host for the two hosts shown; the bare domain and an unrelated one
// give nothing.
TEST(ReportMappings, PortalPath) {
  EXPECT_EQ(portal_path("https://cafe.naver.com/somecafe/123"), "somecafe/123");
  EXPECT_EQ(portal_path("https://m.blog.naver.com/someblog/2234"), "someblog/2234");
  EXPECT_EQ(portal_path("https://naver.com/x"), std::nullopt);
  // When the query holds another address, the path is taken from the last one.
  EXPECT_EQ(portal_path("https://a.naver.com/b?u=https://c.naver.com/d"), "d") << "the last one";
  EXPECT_EQ(portal_path("https://example.com/x"), std::nullopt);
}

}  // namespace
}  // namespace pallimo
