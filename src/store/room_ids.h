// Room ids ("cid") and the sources they belong to: a cafe's address name
// for cafe rooms, "blog:" + a blog id, "sub:" + a subscription id, and the
// user's own activity.
#pragma once

#include <string>
#include <string_view>

#include "util/text.h"

namespace pallimo {

inline constexpr const char* kMineRoom = "__mine__";
inline constexpr std::string_view kSubRoomPrefix = "sub:";
inline constexpr std::string_view kBlogRoomPrefix = "blog:";

inline bool is_sub_room(std::string_view cid) { return cid.starts_with(kSubRoomPrefix); }
inline bool is_blog_room(std::string_view cid) { return cid.starts_with(kBlogRoomPrefix); }
inline std::string sub_room(std::string_view sub_id) {
  return std::string(kSubRoomPrefix).append(sub_id);
}

// The id after every leading prefix ("sub:sub:x" names subscription "x").
inline std::string sub_id_of(std::string_view cid) {
  return strip_prefix_repeatedly(cid, kSubRoomPrefix);
}
inline std::string blog_id_of(std::string_view cid) {
  return strip_prefix_repeatedly(cid, kBlogRoomPrefix);
}

// "mine", "blog", "sub" or "cafe".
inline std::string_view room_source(std::string_view cid) {
  if (cid == kMineRoom) return "mine";
  if (is_blog_room(cid)) return "blog";
  if (is_sub_room(cid)) return "sub";
  return "cafe";
}

}  // namespace pallimo
