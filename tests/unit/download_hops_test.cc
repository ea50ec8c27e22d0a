/*
 * Tests the helpers used when the program fetches a download itself. next_download_hop checks and
 * normalises a redirect target given the redirect count so far. download_referer computes the
 * Referer sent with the fetch. download_cookie_header joins cookies into one header value.
 */
#include "util/download_hops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pallimo {
namespace {

TEST(DownloadHops, RedirectsOfTheOwnFetch) {
  struct Case {
    const char* name;
    std::string target;
    int redirects;
    std::string want;  // the address, or the refusal
    bool refused;
  } cases[] = {
      {"same host", "http://127.0.0.1:8080/b/file", 1, "http://127.0.0.1:8080/b/file", false},
      {"other host", "http://127.0.0.2:8080/leak.txt", 1, "http://127.0.0.2:8080/leak.txt", false},
      {"https to http", "http://dl.example/x", 2, "http://dl.example/x", false},
      {"written as the engine writes it", "HTTP://DL.Example/a b", 1, "http://dl.example/a%20b",
       false},
      {"file:", "file:///etc/passwd", 1, "다른 주소로 보냄: file:///etc/passwd", true},
      {"another scheme", "ftp://x/y", 1, "다른 주소로 보냄: ftp://x/y", true},
      {"no address", "", 1, "다른 주소로 보냈으나 그 주소가 없습니다", true},
      {"the last the engine follows", "http://a/loop", 20, "http://a/loop", false},
      {"a loop of redirects", "http://a/loop", 21, "다른 주소로 너무 여러 번 보냄 (20번 넘게)",
       true},
  };
  // A row is either an accepted address, normalised (scheme and host lowercased, a space escaped
  // as %20), or a refusal whose message is compared instead. Other hosts and https-to-http pass,
  // while file:, ftp: and an empty target are refused. 20 redirects pass and 21 are refused.
  for (const Case& c : cases) {
    auto hop = next_download_hop(c.target, c.redirects);
    EXPECT_EQ(!hop.ok(), c.refused) << c.name;
    EXPECT_EQ(hop.ok() ? *hop : hop.error().message(), c.want) << c.name;
  }
}

TEST(DownloadHops, TheRefererTheEngineWouldSend) {
  struct Case {
    const char* page;
    const char* target;
    const char* want;
  } cases[] = {
      {"https://a.example/list?p=2#top", "https://a.example/dl?id=1", "https://a.example/list?p=2"},
      {"https://u:pw@a.example/list", "https://a.example/dl", "https://a.example/list"},
      {"https://a.example/list?p=2", "https://cdn.example/f", "https://a.example/"},
      {"http://127.0.0.1:8080/page", "http://127.0.0.2:8080/f", "http://127.0.0.1:8080/"},
      {"https://a.example/list", "http://a.example/dl", ""},
      {"about:blank", "https://a.example/dl", ""},
      {"", "https://a.example/dl", ""},
  };
  // A same-origin target gets the page without its fragment or user and password. Another host or
  // port gets only the page's origin with a trailing slash. An https page sending to http,
  // about:blank or no page gives an empty Referer.
  for (const Case& c : cases)
    EXPECT_EQ(download_referer(c.page, c.target), c.want) << c.page << " → " << c.target;
}

TEST(DownloadHops, StrictCookiesStayWithinTheSite) {
  const std::vector<HopCookie> jar = {
      {"sess", "SECRET", false}, {"strict", "S", true}, {"lax", "L", false}};
  // Cookies keep the jar's order, joined by "; ". The second argument decides whether the strict
  // cookie is included, so passing false drops it.
  EXPECT_EQ(download_cookie_header(jar, true), "sess=SECRET; strict=S; lax=L");
  EXPECT_EQ(download_cookie_header(jar, false), "sess=SECRET; lax=L");
  EXPECT_EQ(download_cookie_header({}, true), "") << "no cookies: no header";
}

}  // namespace
}  // namespace pallimo
