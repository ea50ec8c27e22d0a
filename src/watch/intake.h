// Post intake: a "new" or "mine" report becomes an item of its room, and
// the first posts of a report from a known source are announced.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"

namespace pallimo {

inline constexpr uint64_t NOTICES_PER_REPORT = 3;
inline constexpr const char* MINE_ROOM_NAME = "내 소식";

// The decoded query of a feed report.
struct FeedReport {
  std::string k, c, n, s, u, t, b, i, au;
  std::string tk;  // the one-time token of the scan that sent it
  int64_t cc = 0, vc = 0, rc = 0;
};

void intake_post(App& app, const FeedReport& report);
std::string source_key(const std::string& cid);
void mark_source_seen(App& app, const std::string& key);
bool source_seen(App& app, const std::string& key);

}  // namespace pallimo
