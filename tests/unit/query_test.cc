#include "command_url/query.h"

#include <gtest/gtest.h>

namespace pallimo {
namespace {

TEST(CommandUrlQuery, FormDecoding) {
  CommandUrl url = parse_command_url("tl-cmd://feed/?k=done&k=count&n=cafe&&x&t=a+b%2Bc&bad=%ZZ%e4");
  ASSERT_TRUE(url.valid);
  EXPECT_EQ(url.scheme, "tl-cmd");
  EXPECT_EQ(url.host, "feed");
  EXPECT_EQ(query_letter(url, 'k'), "done") << "the first pair wins";
  EXPECT_EQ(query_letter(url, 'n'), "cafe");
  EXPECT_EQ(query_letter(url, 't'), "a b+c");
  EXPECT_EQ(query_value(url, "x"), "");
  EXPECT_EQ(query_value(url, "bad"), "%ZZ\xEF\xBF\xBD") << "bad escapes kept, bad UTF-8 replaced";
  EXPECT_EQ(query_value(url, "missing"), "");
  EXPECT_EQ(query_value(parse_command_url("tl-cmd://feed/?%6B=new"), "k"), "new")
      << "names are decoded too";
  EXPECT_EQ(query_letter(parse_command_url("tl-cmd://feed/?t=%ED%95%9C%EA%B8%80#k=x"), 't'),
            "한글") << "the fragment is not part of the query";
}

TEST(CommandUrlQuery, HostsAndSchemes) {
  EXPECT_FALSE(parse_command_url("tl-cmd:feed?k=done").host);
  EXPECT_EQ(parse_command_url("TL-CMD://Feed/?k=done").scheme, "tl-cmd");
  EXPECT_EQ(parse_command_url("TL-CMD://Feed/?k=done").host, "Feed") << "host kept as written";
  EXPECT_FALSE(parse_command_url("not a url").valid);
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
      {"cc=12", 12},  {"cc=-3", -3}, {"cc=%2B5", 5},  {"cc=+5", 0},
      {"cc=1.5", 0},  {"cc=", 0},    {"cc=-", 0},     {"cc=12345678901234567890", 0},
      {"cc=9223372036854775807", INT64_MAX},          {"cc=-9223372036854775808", INT64_MIN},
      {"cc=9223372036854775808", 0}, {"cc=1%20", 0},  {"x=1", 0},
  };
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
  for (const char* other : {"내 활동", "이웃새글", "", "게시판 "})
    EXPECT_EQ(kind_from_label(other), Kind::Etc) << other;
}

TEST(ReportMappings, PortalPath) {
  EXPECT_EQ(portal_path("https://cafe.naver.com/somecafe/123"), "somecafe/123");
  EXPECT_EQ(portal_path("https://m.blog.naver.com/someblog/2234"), "someblog/2234");
  EXPECT_EQ(portal_path("https://naver.com/x"), std::nullopt);
  EXPECT_EQ(portal_path("https://a.naver.com/b?u=https://c.naver.com/d"), "d") << "the last one";
  EXPECT_EQ(portal_path("https://example.com/x"), std::nullopt);
}

}  // namespace
}  // namespace pallimo
