// Post intake: a "new" or "mine" report becomes an item of its room, and
// the first posts of a report from a known source are announced.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/app.h"

namespace pallimo {

inline constexpr uint64_t kNoticesPerReport = 3;
inline constexpr const char* kMineRoomName = "내 소식";

// A feed report as the page scripts send it: "tl-cmd://feed/?" and a query
// of these keys (the first of a repeated key counts; a missing one reads as
// empty or 0).
//
//   k   kind      "count", "empty", "new", "mine", "done", "name", "subname"
//   c   room      the room id a post or a name is for
//   n   name      the room's name (new, name, subname), or the source (count,
//                 empty, done)
//   s   label     a cafe post's kind label ("게시판", "키워드", "멤버", ...)
//   u   url       the post's address; count: the number of posts with "건"
//   t   title
//   b   body
//   i   image     the post's picture
//   au  author
//   cc  comments  signed 64-bit counts, anything else 0
//   vc  views
//   rc  likes
//   tk  token     the one-time token of the scan that sent it
struct FeedReport {
  std::string kind, room, name, label, url, title, body, image, author;
  std::string token;
  int64_t comments = 0, views = 0, likes = 0;
};

// The wire keys of the report's texts and counts, as above.
inline constexpr std::pair<const char*, std::string FeedReport::*> kFeedTextKeys[] = {
    {"k", &FeedReport::kind},  {"c", &FeedReport::room},  {"n", &FeedReport::name},
    {"s", &FeedReport::label}, {"u", &FeedReport::url},   {"t", &FeedReport::title},
    {"b", &FeedReport::body},  {"i", &FeedReport::image}, {"au", &FeedReport::author},
    {"tk", &FeedReport::token}};
inline constexpr std::pair<const char*, int64_t FeedReport::*> kFeedCountKeys[] = {
    {"cc", &FeedReport::comments}, {"vc", &FeedReport::views}, {"rc", &FeedReport::likes}};

void intake_post(App& app, const FeedReport& report);
std::string source_key(const std::string& cid);
void mark_source_seen(App& app, const std::string& key);
bool source_seen(App& app, const std::string& key);

}  // namespace pallimo
