// A report of the watcher's page scripts, as its command URL carries it.
#pragma once

#include <cstdint>
#include <string>

namespace pallimo {

// A feed report as the page scripts send it: "tl-cmd://feed/?" and a query
// of these keys (the first of a repeated key counts; a missing one reads as
// empty or 0).
//
//   k   kind      "count", "empty", "new", "mine", "done", "name", "subname",
//                 "wait" (the scan waits for its document to be parsed)
//   c   room      the room id a post or a name is for
//   n   name      the room's name (new, name, subname), or the source (count,
//                 empty, done, wait)
//   s   label     a cafe post's kind label ("게시판", "키워드", "멤버", ...)
//   u   url       the post's address; count: the number of posts with "건"
//   t   title
//   b   body
//   i   image     the post's picture
//   au  author
//   cc  comments  signed 64-bit counts, anything else 0
//   vc  views
//   rc  likes
//   p   partial   done: 1 when the scan read a document that was not the
//                 whole of the step's page (still arriving, or a blank one)
//   tk  token     the one-time token of the scan that sent it
struct FeedReport {
  std::string kind, room, name, label, url, title, body, image, author;
  std::string token;
  int64_t comments = 0, views = 0, likes = 0;
  int64_t partial = 0;
};

}  // namespace pallimo
