/*
 * Checks the embedded web assets. build_page_policy builds a Content-Security-Policy from a base
 * policy, two groups of script hashes and an optional style nonce. serve_asset looks up a path and
 * returns the body, MIME type and policy. The index page must load each script and allow exactly
 * one sha256 source per script, and scripts come with an empty policy. A page with a nonce gets a
 * new one each time it is served, matching its body, and unknown paths return nothing. The last
 * test reads constants out of core.js and compares them with the program's endpoints.
 */
#include "config/assets.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>

#include "config/config.h"
#include "config/endpoints.h"

namespace pallimo {
namespace {

TEST(PagePolicy, AddsScriptHashesAndTheStyleNonce) {
  // The second and third arguments are both added to script-src, separated by a space; an empty
  // nonce leaves style-src as it was, while "n0" adds 'nonce-n0' to it.
  EXPECT_EQ(build_page_policy(config::kContentSecurityPolicy, "'sha256-A'", "", ""),
            "default-src 'self'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'sha256-A'");
  EXPECT_EQ(build_page_policy(config::kContentSecurityPolicy, "'sha256-A'", "'sha256-B'", "n0"),
            "default-src 'self'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline' "
            "'nonce-n0'; script-src 'self' 'sha256-A' 'sha256-B'");
}

TEST(EmbeddedAssets, ServesOurPagesWithTheirPolicy) {
  auto index = serve_asset("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");
  EXPECT_NE(index->csp.find("script-src 'self' 'sha256-"), std::string::npos);
  // The body is served with its placeholder already replaced, so the raw placeholder must not
  // appear anywhere in it.
  EXPECT_EQ(index->body.find(style_nonce_placeholder()), std::string::npos);
  EXPECT_TRUE(serve_asset("/index.html?x=1#y")) << "query and fragment are not part of the path";

  // The page's scripts: each is served as itself, and each is admitted by
  // its own hash in the page's policy.
  const char* scripts[] = {"/core.js",         "/chrome.js",   "/text-measure.js",
                           "/virtual-list.js", "/feed.js",     "/channels.js",
                           "/add-board.js",    "/settings.js", "/main.js"};
  for (const char* path : scripts) {
    auto script = serve_asset(path);
    ASSERT_TRUE(script) << path;
    EXPECT_TRUE(script->csp.empty()) << path;
    EXPECT_EQ(script->mime, "text/javascript; charset=utf-8") << path;
    // path + 1 drops the leading slash, so for "/core.js" the index body must contain <script
    // src="core.js"></script>.
    EXPECT_NE(index->body.find(std::string("<script src=\"") + (path + 1) + "\"></script>"),
              std::string::npos)
        << path;
  }
  // The search restarts one past each hit and counts every occurrence, so comparing with the nine
  // scripts checks there is one hash per script and no extra one.
  size_t hashes = 0;
  for (size_t at = index->csp.find("'sha256-"); at != std::string::npos;
       at = index->csp.find("'sha256-", at + 1))
    ++hashes;
  EXPECT_EQ(hashes, std::size(scripts));
}

TEST(EmbeddedAssets, StyleNonceIsFreshForEveryServing) {
  auto a = serve_asset("/toast.html");
  auto b = serve_asset("/toast.html");
  // Skips rather than fails while /toast.html is not embedded.
  if (!a) GTEST_SKIP() << "no popup page yet";
  ASSERT_TRUE(b);
  auto nonce_of = [](const std::string& csp) {
    auto at = csp.find("'nonce-");
    // Returns the token from its opening quote up to, but not including, the closing quote, e.g.
    // "'nonce-abc'" gives "'nonce-abc". Returns an empty string when there is no nonce.
    return at == std::string::npos ? std::string() : csp.substr(at, csp.find('\'', at + 1) - at);
  };
  EXPECT_FALSE(nonce_of(a->csp).empty());
  EXPECT_NE(nonce_of(a->csp), nonce_of(b->csp));
  // substr(7) drops the seven characters "'nonce-", leaving the bare value that the body's
  // nonce="..." attribute must carry.
  std::string nonce = nonce_of(a->csp).substr(7);
  EXPECT_NE(a->body.find("nonce=\"" + nonce + "\""), std::string::npos);
}

TEST(EmbeddedAssets, UnknownPathsGetNothing) {
  // A missing file, a path climbing out with "..", a change of case and a trailing slash all miss,
  // so the lookup is exact.
  for (const char* path : {"/nope.html", "/../CMakeLists.txt", "/INDEX.HTML", "/core.js/"})
    EXPECT_FALSE(serve_asset(path)) << path;
}

TEST(EmbeddedAssets, DamagedDataIsRefused) {
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  // Five arbitrary bytes are not a valid brotli stream and must yield a false result.
  EXPECT_FALSE(brotli_decompress(junk, sizeof junk, 100));
}

}  // namespace
}  // namespace pallimo

namespace pallimo {
namespace {

// The page names the portal's addresses itself; they must be the ones the
// program watches and logs in to.
TEST(EmbeddedAssets, ThePagesPortalAddressesAreTheProgramsOwn) {
  auto core = serve_asset("/core.js");
  ASSERT_TRUE(core);
  auto constant = [&](const std::string& name) {
    // The regex captures the right-hand side of a JavaScript const up to the first semicolon,
    // quotes included, which is why expected values go through quoted(). A missing constant yields
    // "(missing)", which matches nothing.
    const std::regex line("const " + name + " = ([^;]+);");
    std::smatch m;
    return std::regex_search(core->body, m, line) ? m[1].str() : std::string("(missing)");
  };
  auto quoted = [](const std::string& text) { return "'" + text + "'"; };
  EXPECT_EQ(constant("PORTAL_HOME"), quoted(endpoints::kPortalMobileHome));
  EXPECT_EQ(constant("HOME_URL"),
            quoted(std::string("https://") + endpoints::kCafeMobileHost + "/"));
  EXPECT_EQ(constant("CAFE_HOST"), quoted(endpoints::kCafeHost));
  EXPECT_EQ(constant("CAFE_SECTION_HOST"), quoted(endpoints::kCafeSectionHost));
  EXPECT_EQ(constant("BLOG_HOST"), quoted(endpoints::kBlogHost));
  // LOGIN_URL is an expression rather than a literal, so the expected text repeats the
  // concatenation with encodeURIComponent(PORTAL_HOME) word for word.
  EXPECT_EQ(constant("LOGIN_URL"), std::string("'https://") + endpoints::kLoginHost +
                                       "/nidlogin.login?mode=form&url=' + "
                                       "encodeURIComponent(PORTAL_HOME)");
}

}  // namespace
}  // namespace pallimo
