/*
 * Checks that registrable_domain keeps only the registrable part of a host, while public suffixes,
 * localhost, IP literals and punycode hosts stay whole. It also checks that same_site compares two
 * URLs by that part, ignoring ports and never matching a URL that has no host.
 */
#include "util/site.h"

#include <gtest/gtest.h>

namespace pallimo {
namespace {

TEST(Site, RegistrableDomains) {
  struct Case {
    const char* host;
    const char* site;
  } cases[] = {
      {"m.cafe.naver.com", "naver.com"},
      {"section.blog.naver.com", "naver.com"},
      {"m.ppomppu.co.kr", "ppomppu.co.kr"},
      {"www.fmkorea.com", "fmkorea.com"},
      {"gall.dcinside.com", "dcinside.com"},
      {"co.kr", "co.kr"},  // a public suffix is its own
      {"localhost", "localhost"},
      {"127.0.0.1", "127.0.0.1"},
      {"127.0.0.2", "127.0.0.2"},
      {"[::1]", "[::1]"},
      {"xn--9n2bp8q.com", "xn--9n2bp8q.com"},
  };
  // Each failure is tagged with its host, so a failing table row can be told apart.
  for (const Case& c : cases) EXPECT_EQ(registrable_domain(c.host), c.site) << c.host;
}

TEST(Site, SameSite) {
  EXPECT_TRUE(same_site("https://gall.dcinside.com/board/lists/?id=x", "https://m.dcinside.com/b"));
  EXPECT_TRUE(same_site("https://section.cafe.naver.com/", "https://nid.naver.com/login"));
  EXPECT_TRUE(same_site("http://127.0.0.1:8080/a", "http://127.0.0.1:9090/b")) << "ports aside";
  EXPECT_FALSE(same_site("http://127.0.0.1/a", "http://127.0.0.2/a"));
  // A host that only starts with the same labels is still another site, because the whole
  // registrable domain is compared and not a prefix.
  EXPECT_FALSE(same_site("https://theqoo.net/hot", "https://theqoo.net.evil.example/hot"));
  // Sharing a two-label public suffix is not enough to make two hosts the same site.
  EXPECT_FALSE(same_site("https://a.example.co.kr/", "https://b.other.co.kr/"));
  EXPECT_FALSE(same_site("about:blank", "about:blank")) << "no host, no site";
  EXPECT_FALSE(same_site("not a url", "https://naver.com/"));
}

}  // namespace
}  // namespace pallimo
