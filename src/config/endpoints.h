// Hosts and addresses of the watched services, named by role.
#pragma once

namespace pallimo::endpoints {

// A bare domain with no scheme or leading dot, while the hosts below are named in full with their
// own subdomain.
inline constexpr const char* kPortalDomain = "naver.com";
// A full address with scheme and trailing slash, unlike the host names, which carry neither.
inline constexpr const char* kPortalMobileHome = "https://m.naver.com/";
inline constexpr const char* kLoginHost = "nid.naver.com";
inline constexpr const char* kMobileSearchHost = "m.search.naver.com";
inline constexpr const char* kCafeHost = "cafe.naver.com";
inline constexpr const char* kCafeMobileHost = "m.cafe.naver.com";
inline constexpr const char* kCafeSectionHost = "section.cafe.naver.com";
inline constexpr const char* kBlogHost = "blog.naver.com";
inline constexpr const char* kBlogSectionHost = "section.blog.naver.com";
inline constexpr const char* kBlogMobileHost = "m.blog.naver.com";
inline constexpr const char* kDaumCafeHost = "cafe.daum.net";
inline constexpr const char* kDcinsideHost = "gall.dcinside.com";
inline constexpr const char* kTheqooHost = "theqoo.net";
inline constexpr const char* kFmkoreaHost = "www.fmkorea.com";
inline constexpr const char* kPpomppuHost = "www.ppomppu.co.kr";

// Full addresses with scheme, where the host constants hold names alone; the blog feed fixes its
// directory, page and group in the query string.
inline constexpr const char* kCafeFeedUrl = "https://section.cafe.naver.com/ca-fe/home/feed";
inline constexpr const char* kBlogFeedUrl =
    "https://section.blog.naver.com/BlogHome.naver?directoryNo=0&currentPage=1&groupId=0";
inline constexpr const char* kCafeActivityUrl =
    "https://section.cafe.naver.com/ca-fe/home/my-news/cafe-activity";

// The site homes of the launcher's catalogue (theqoo, FMKorea and Ppomppu
// above). DC Inside's home is its "www." host, not the gallery host.
inline constexpr const char* kBobaedreamHost = "www.bobaedream.co.kr";
inline constexpr const char* kDanawaHost = "www.danawa.com";
inline constexpr const char* kInstizHost = "www.instiz.net";
inline constexpr const char* k82cookHost = "www.82cook.com";
inline constexpr const char* kClienHost = "www.clien.net";
inline constexpr const char* kDcinsideHomeHost = "www.dcinside.com";

}  // namespace pallimo::endpoints
