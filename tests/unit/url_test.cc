#include "util/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/uvernum.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace pallimo {
namespace {

using nlohmann::json;

// The URL Standard's own test tables (web-platform-tests), kept outside the
// project beside it: a clone with nothing beside it skips them, saying so;
// where PALLIMO_REQUIRE_OUTSIDE_DATA is set (CI has the tables) a missing
// table fails.
std::string conformance_path(const std::string& name) {
  return std::string(PALLIMO_SOURCE_DIR) + "/../shared/conformance/url/" + name;
}

std::optional<json> conformance_table(const std::string& name) {
  std::ifstream in(conformance_path(name));
  if (!in) return std::nullopt;
  return json::parse(in);
}

bool outside_data_required() {
  const char* v = std::getenv("PALLIMO_REQUIRE_OUTSIDE_DATA");
  return v && *v && std::string(v) != "0";
}

// Skips (or, where the data is required, fails) the test when the table is missing.
#define LOAD_CONFORMANCE_TABLE(var, name)                                               \
  const std::optional<json> var##_loaded = conformance_table(name);                     \
  if (!var##_loaded) {                                                                  \
    if (outside_data_required())                                                        \
      FAIL() << "conformance table missing: " << conformance_path(name);                \
    GTEST_SKIP() << "[skipped] URL conformance: no table at " << conformance_path(name) \
                 << " (it lies outside the project, in shared/ beside it)";             \
  }                                                                                     \
  const json& var = *var##_loaded

TEST(UrlConformance, AbsoluteCasesOfTheUrlStandardTable) {
  LOAD_CONFORMANCE_TABLE(table, "urltestdata.json");
  int agreeing = 0, absolute = 0;
  for (const json& t : table) {
    if (!t.is_object() || !t["base"].is_null()) continue;
    ++absolute;
    const std::string input = t["input"];
    const auto got = parse_url(input);
    std::ostringstream why;
    if (t.value("failure", false)) {
      if (got) why << "accepted as " << got->href << ", the table says failure";
    } else if (!got) {
      why << "refused, the table gives " << t["href"].get<std::string>();
    } else {
      const std::pair<const char*, std::string> fields[] = {
          {"href", got->href},
          {"protocol", got->scheme + ":"},
          {"host", got->host_and_port()},
          {"hostname", got->host.value_or("")},
          {"port", got->port ? std::to_string(*got->port) : ""},
          {"pathname", got->path},
          {"username", got->username},
          {"password", got->password},
          {"search", got->query && !got->query->empty() ? "?" + *got->query : ""},
          {"hash", got->fragment && !got->fragment->empty() ? "#" + *got->fragment : ""},
      };
      for (const auto& [name, value] : fields)
        if (t[name].get<std::string>() != value)
          why << name << " " << value << " (table: " << t[name].get<std::string>() << ") ";
    }
    EXPECT_TRUE(why.str().empty()) << "input " << json(input).dump() << ": " << why.str();
    if (why.str().empty()) ++agreeing;
  }
  EXPECT_GT(absolute, 500) << "the table looks cut short";
  std::cout << "[url conformance] absolute cases " << absolute << ": " << agreeing << " agree"
            << std::endl;
}

// ICU before 74 carries the UTS #46 mapping table of Unicode 15.0; the
// table follows Unicode 15.1, which maps these code points anew. The engine
// on this machine links the same ICU, so it reads these hosts as we do.
std::set<std::string> toascii_known_differences() {
  if (U_ICU_VERSION_MAJOR_NUM >= 74) return {};
  return {"look\u180Eout.net", "look\u206Bout.net", "\u04C0.com",    "\U0002F868.com",
          "\u2183.com",        "\u1E9E.com",        "\u1E9E.foo.com"};
}

// The host step alone, as the table's own runner uses it: the input as the
// host of an https address.
TEST(UrlConformance, DomainToAsciiTable) {
  LOAD_CONFORMANCE_TABLE(table, "toascii.json");
  const auto known = toascii_known_differences();
  int cases = 0, agreeing = 0, differing_known = 0;
  for (const json& t : table) {
    if (!t.is_object()) continue;
    ++cases;
    const std::string input = t["input"];
    const auto got = parse_url("https://" + input + "/x");
    const std::string got_text = got ? got->host_and_port() + " " + got->href : "failure";
    const std::string want = t["output"].is_null() ? "failure"
                                                   : t["output"].get<std::string>() + " https://" +
                                                         t["output"].get<std::string>() + "/x";
    const bool agrees = got_text == want && (!got || got->path == "/x");
    if (known.count(input)) {
      EXPECT_FALSE(agrees) << "listed as a known difference but agrees: " << json(input).dump();
      ++differing_known;
      continue;
    }
    EXPECT_TRUE(agrees) << json(input).dump() << ": " << got_text << " (table: " << want << ")";
    if (agrees) ++agreeing;
  }
  EXPECT_GT(cases, 80) << "the table looks cut short";
  std::cout << "[url conformance] toascii cases " << cases << ": " << agreeing << " agree, "
            << differing_known << " known differences" << std::endl;
}

// The addresses users of Korean sites type and click, in the engine's form.
TEST(ParseUrl, AddressesOfKoreanSites) {
  struct Case {
    const char* in;
    const char* href;
  } cases[] = {
      {"https://namu.wiki/w/나무", "https://namu.wiki/w/%EB%82%98%EB%AC%B4"},
      {"https://ko.wikipedia.org/wiki/한국", "https://ko.wikipedia.org/wiki/%ED%95%9C%EA%B5%AD"},
      {"https://한글.kr/", "https://xn--bj0bj06e.kr/"},
      {"https://e.com/a b?q=c d#e f", "https://e.com/a%20b?q=c%20d#e%20f"},
      {"https://e.com/?a=b|c", "https://e.com/?a=b|c"},
      {"https://cafe.naver.com/dokchi?q=한", "https://cafe.naver.com/dokchi?q=%ED%95%9C"},
      {"HTTPS://WWW.Naver.COM:443", "https://www.naver.com/"},
      {"tl-cmd://log/?m=[hello]", "tl-cmd://log/?m=[hello]"},
      // Bytes that are no UTF-8 come out as U+FFFD, never raw.
      {"https://e.com/\xFF?\xC3", "https://e.com/%EF%BF%BD?%EF%BF%BD"},
  };
  for (const Case& c : cases) {
    auto url = parse_url(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->href, c.href) << c.in;
  }
  EXPECT_FALSE(parse_url("https://\xFF.kr/")) << "no host is made of U+FFFD";
}

TEST(ParseUrl, HostPresence) {
  struct Case {
    const char* in;
    bool has_host;
  } cases[] = {
      {"https://a.b/", true}, {"about:blank", false},        {"file:///tmp/x", false},
      {"foo://", false},      {"tl-cmd:feed?k=done", false}, {"file://server/x", true},
  };
  for (const Case& c : cases) {
    auto url = parse_url(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->has_host(), c.has_host) << c.in;
  }
}

// A web address names a machine: the special schemes fail without a host,
// however the missing host is spelled; the others may do without one.
TEST(ParseUrl, SpecialSchemesNeedAHost) {
  for (const char* in : {"http:", "HTTPS:", "ws:", "wss:", "ftp:", "http:/", "http://", "https:///",
                         "http:?q=1", "http:#f", "http://:80/", "https://u@/", "http:\\\\"})
    EXPECT_FALSE(parse_url(in)) << in << " accepted as " << parse_url(in)->href;
  struct Case {
    const char* in;
    const char* href;
  } accepted[] = {
      {"http:a.b", "http://a.b/"},  // the slashes are optional, the host is not
      {"http:/a.b", "http://a.b/"},
      {"foo:", "foo:"},
      {"file:", "file:///"},
  };
  for (const Case& c : accepted) {
    auto url = parse_url(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->href, c.href) << c.in;
  }
}

TEST(ParseUrl, WithHostKeepsTheRest) {
  auto url = parse_url("https://u:p@m.e.com:8080/a%20b?q=1#f");
  ASSERT_TRUE(url);
  auto moved = with_host(*url, "E.com");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->href, "https://u:p@e.com:8080/a%20b?q=1#f");
  EXPECT_EQ(moved->host, "e.com");
  EXPECT_EQ(with_host(*url, "한글.kr")->href, "https://u:p@xn--bj0bj06e.kr:8080/a%20b?q=1#f");
  EXPECT_FALSE(with_host(*url, "")) << "a web address needs a host";
  EXPECT_FALSE(with_host(*url, "a b")) << "a blank is no host code point";
  EXPECT_FALSE(with_host(*parse_url("about:blank"), "e.com")) << "nothing to replace";
}

TEST(HostWithinDomain, TheDomainAndItsSubdomainsOnly) {
  struct Case {
    const char* host;
    bool want;
  } cases[] = {
      {"naver.com", true},     {"m.naver.com", true},     {"a.b.naver.com", true},
      {"NAVER.COM", true},     {"Cafe.Naver.Com", true},  {".naver.com", true},
      {"notnaver.com", false}, {"naver.com.evil", false}, {"naver.co", false},
      {"aver.com", false},     {"m-naver.com", false},    {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_domain_or_subdomain(c.host, "naver.com"), c.want) << c.host;
}

}  // namespace
}  // namespace pallimo
