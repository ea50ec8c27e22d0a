/*
 * Tests the community catalogue. kCommunities is a fixed table of rows with a name, an https
 * address, a category and a pc_search count. site_key turns an address into a lowercased host
 * plus, for the two cafe hosts only, a lowercased first path segment. community_by_url finds a row
 * through that key. cmd_get_communities writes all rows in table order and then the category list
 * as one JSON object.
 */
#include "shell_logic/catalogue.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include "app/app.h"
#include "config/endpoints.h"
#include "support/fake_shell.h"

namespace pallimo {
namespace {

using testing::FakeShell;

TEST(Catalogue, RowsAreHttpsAddressesWithoutTrailingSlash) {
  for (const Community& row : kCommunities) {
    // Every row is a bare https origin, or an origin plus one path segment, never ending in a
    // slash.
    EXPECT_TRUE(row.url.starts_with("https://")) << row.url;
    EXPECT_FALSE(row.url.ends_with("/")) << row.url;
    EXPECT_TRUE(site_key(row.url).has_value()) << row.url;
    // Each row must be found by its own address, or tab reuse would pick
    // another community.
    EXPECT_EQ(community_by_url(row.url), &row) << row.url;
  }
  // Pins the row indices that the lookup table and the JSON test below depend on.
  EXPECT_EQ(kCommunities[3].url, "https://theqoo.net");
  EXPECT_EQ(kCommunities[9].url, "https://cafe.naver.com/joonggonara");
  EXPECT_EQ(kCommunities[16].url, "https://cafe.naver.com");
  EXPECT_EQ(kCommunities[18].url, "https://cafe.daum.net/ok1221");
}

TEST(Catalogue, SiteKeyTable) {
  struct Case {
    const char* url;
    std::optional<SiteKey> want;
  } cases[] = {
      {"https://www.theqoo.net/hot/123", SiteKey{"theqoo.net", ""}},
      {"https://m.m.theqoo.net", SiteKey{"theqoo.net", ""}},
      {"https://www.m.clien.net/service", SiteKey{"m.clien.net", ""}},
      {"https://m.www.clien.net/", SiteKey{"clien.net", ""}},
      {"HTTPS://WWW.FMKorea.COM/best", SiteKey{"fmkorea.com", ""}},
      {"https://www.fmkorea.com:8443/x", SiteKey{"fmkorea.com", ""}},
      // Other hosts never carry a segment, whatever the path.
      {"https://gall.dcinside.com/board/lists?id=x", SiteKey{"gall.dcinside.com", ""}},
      {"https://cafe.naver.com/JoongGoNara/123?x=1", SiteKey{"cafe.naver.com", "joonggonara"}},
      {"https://m.cafe.naver.com/joonggonara.cafe", SiteKey{"cafe.naver.com", "joonggonara"}},
      {"https://cafe.naver.com/", SiteKey{"cafe.naver.com", ""}},
      {"https://cafe.naver.com", SiteKey{"cafe.naver.com", ""}},
      {"https://cafe.naver.com?q=1", SiteKey{"cafe.naver.com", ""}},
      {"https://m.cafe.daum.net/ok1221/abc", SiteKey{"cafe.daum.net", "ok1221"}},
      {"theqoo.net/hot", std::nullopt},
      {"", std::nullopt},
      {"about:blank", std::nullopt},
      {"file:///tmp/x", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      // As the engine takes them: raw Hangul, blanks, "|" and an IDN host.
      {"https://cafe.naver.com/dokchi?q=한", SiteKey{"cafe.naver.com", "dokchi"}},
      {"https://m.cafe.naver.com/Dokchi/a b|c", SiteKey{"cafe.naver.com", "dokchi"}},
      {"https://cafe.naver.com/한글카페",
       SiteKey{"cafe.naver.com", "%ed%95%9c%ea%b8%80%ec%b9%b4%ed%8e%98"}},
      {"https://www.한글.kr/", SiteKey{"xn--bj0bj06e.kr", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(site_key(c.url), c.want) << c.url;
}

TEST(Catalogue, CommunityByUrlTable) {
  struct Case {
    const char* url;
    int row;  // -1: none
  } cases[] = {
      {"https://www.theqoo.net", 3},
      {"https://m.theqoo.net/square/1", 3},
      {"https://cafe.naver.com/dokchi", 10},
      {"https://m.cafe.naver.com/DokChi/12345?art=x#top", 10},
      {"https://cafe.naver.com/dokchi.cafe?iframe_url=/x", 10},
      {"https://cafe.naver.com/somecafe", -1},
      {"https://cafe.naver.com/", 16},
      {"https://m.cafe.naver.com", 16},
      {"https://cafe.daum.net/ok1221", 18},
      {"http://m.cafe.daum.net/subdued20club/x", 17},
      {"https://cafe.daum.net/", -1},
      {"https://m.bobaedream.co.kr/board", 0},
      {"https://dcinside.com", 8},
      {"https://gall.dcinside.com/board/lists?id=baseball", -1},
      {"www.clien.net/service", -1},
      {"not a url", -1},
      {"https://cafe.naver.com/dokchi?q=한", 10},
      {"https://m.theqoo.net/hot?a=b|c", 3},
  };
  for (const Case& c : cases) {
    // A bare cafe.naver.com matches the catch-all row 16, but an unknown cafe segment matches no
    // row rather than falling back to it. Bare cafe.daum.net matches nothing because no row has
    // that key. gall.dcinside.com misses row 8 (dcinside.com), so hosts are compared whole, and
    // http works as well as https.
    const Community* want = c.row < 0 ? nullptr : &kCommunities[c.row];
    EXPECT_EQ(community_by_url(c.url), want) << c.url;
  }
}

TEST(Catalogue, GetCommunitiesWritesRowsThenCategories) {
  FakeShell shell;
  App app{shell};
  const std::string json = cmd_get_communities(app);
  // The prefix and suffix checks pin the exact key order (name, url, category, pc_search) and the
  // output without spaces, with the categories after all rows.
  EXPECT_TRUE(json.starts_with(
      "{\"communities\":[{\"name\":\"보배드림\",\"url\":\"https://www.bobaedream.co.kr\","
      "\"category\":\"자동차\",\"pc_search\":523500},{\"name\":\"다나와\","))
      << json;
  EXPECT_NE(json.find("{\"name\":\"네이버 카페\",\"url\":\"https://cafe.naver.com\","
                      "\"category\":\"전체\",\"pc_search\":0}"),
            std::string::npos);
  EXPECT_TRUE(json.ends_with(
      "{\"name\":\"쭉빵카페\",\"url\":\"https://cafe.daum.net/ok1221\",\"category\":\"여성\","
      "\"pc_search\":370}],\"categories\":[\"전체\",\"여성\",\"유머\",\"쇼핑\",\"자동차\","
      "\"취미\",\"생활\"]}"))
      << json;

  simdjson::dom::parser parser;
  // Parsing the output back and comparing field by field checks that the Korean names and the
  // counts survive escaping and number formatting.
  simdjson::dom::element doc = parser.parse(json);
  simdjson::dom::array rows = doc["communities"];
  // 19 rows, indices 0 to 18, so row 18 is the last one, as the suffix check expects; there are 7
  // categories.
  ASSERT_EQ(rows.size(), 19u);
  size_t i = 0;
  for (simdjson::dom::element row : rows) {
    EXPECT_EQ(std::string_view(row["name"]), kCommunities[i].name);
    EXPECT_EQ(std::string_view(row["url"]), kCommunities[i].url);
    EXPECT_EQ(std::string_view(row["category"]), kCommunities[i].category);
    EXPECT_EQ(uint64_t(row["pc_search"]), kCommunities[i].pc_search);
    ++i;
  }
  EXPECT_EQ(simdjson::dom::array(doc["categories"]).size(), 7u);
}

}  // namespace
}  // namespace pallimo
