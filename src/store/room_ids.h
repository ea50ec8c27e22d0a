// Room ids ("cid") and the sources they belong to: a cafe's address name
// for cafe rooms, "blog:" + a blog id, "sub:" + a subscription id, and the
// user's own activity.
#pragma once

#include <string>
#include <string_view>

#include "util/text.h"

namespace pallimo {

inline constexpr const char* kMineRoom = "__mine__";
inline constexpr std::string_view SUB_ROOM_PREFIX = "sub:";
inline constexpr std::string_view BLOG_ROOM_PREFIX = "blog:";

inline bool is_sub_room(std::string_view cid) { return cid.starts_with(SUB_ROOM_PREFIX); }
inline bool is_blog_room(std::string_view cid) { return cid.starts_with(BLOG_ROOM_PREFIX); }
inline std::string sub_room(std::string_view sub_id) { return std::string(SUB_ROOM_PREFIX).append(sub_id); }

// The id after every leading prefix ("sub:sub:x" names subscription "x").
inline std::string sub_id_of(std::string_view cid) { return strip_prefix_repeatedly(cid, SUB_ROOM_PREFIX); }
inline std::string blog_id_of(std::string_view cid) { return strip_prefix_repeatedly(cid, BLOG_ROOM_PREFIX); }

// "mine", "blog", "sub" or "cafe".
inline std::string_view room_source(std::string_view cid) {
  if (cid == kMineRoom) return "mine";
  if (is_blog_room(cid)) return "blog";
  if (is_sub_room(cid)) return "sub";
  return "cafe";
}

}  // namespace pallimo
