#include "store/add_post.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>

#include "support/posts.h"

namespace pallimo {
namespace {

using testing::ids;
using testing::post;

constexpr std::int64_t kNow = 1'700'000'000;

class AddPostFixture : public ::testing::Test {
 protected:
  void install(Db db) { lock_store(store_).db() = std::move(db); }
  // Lowers the change flag the way a save does, so the next step shows its own.
  // Without a folder the save writes nothing.
  void forget_changes() { save_store(store_, std::nullopt); }
  bool add(const std::string& cid, const std::string& name, Item item, std::int64_t now = kNow) {
    return add_post(store_, cid, name, std::move(item), now);
  }
  const Db& db() { return *lock_store(store_).usable(); }
  const Room* room(const std::string& cid) {
    auto& rooms = lock_store(store_).usable()->rooms;
    auto found = rooms.find(cid);
    return found == rooms.end() ? nullptr : &found->second;
  }

  Store store_;
};

TEST_F(AddPostFixture, FirstReportCreatesTheRoom) {
  install(Db{});
  EXPECT_TRUE(add("cafe1", "카페 하나", post("1", kNow)));
  ASSERT_TRUE(room("cafe1"));
  EXPECT_EQ(room("cafe1")->cid, "cafe1");
  EXPECT_EQ(room("cafe1")->name, "카페 하나");
  EXPECT_FALSE(room("cafe1")->hidden);
  EXPECT_EQ(ids(room("cafe1")->items), std::vector<std::string>{"1"});
  EXPECT_TRUE(store_.dirty());

  EXPECT_TRUE(add("cafe2", "", post("1", kNow)));
  EXPECT_EQ(room("cafe2")->name, "");
  EXPECT_EQ(db().rooms.size(), 2u);  // the same id in another room is another post
}

TEST_F(AddPostFixture, EmptyOrPoisonedStoreFilesNothing) {
  EXPECT_FALSE(add("cafe1", "n", post("1", kNow)));
  EXPECT_FALSE(store_.dirty());

  install(Db{});
  try {
    auto guard = lock_store(store_);
    throw std::runtime_error("fails inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(add("cafe1", "n", post("1", kNow)));
  EXPECT_FALSE(store_.dirty());
}

TEST_F(AddPostFixture, ChannelRule) {
  struct Case {
    std::vector<std::string> channels;
    std::string cid;
    bool filed;
  };
  const Case cases[] = {
      {{"blog"}, "cafe1", false},
      {{"blog"}, "__mine__", false},
      {{"blog"}, "blog:abc", true},
      {{"blog"}, "sub:b1", true},
      {{"cafe"}, "blog:abc", false},
      {{"cafe"}, "__mine__", true},
      {{"cafe"}, "blog", true},  // no colon: a cafe
      {{}, "cafe1", true},
      {{}, "blog:abc", true},
      {{"Cafe"}, "cafe1", false},
      {{"cafe "}, "cafe1", false},
      {{"mine"}, "__mine__", false},
      {{"x", "y"}, "sub:", true},
      {{"blog", "cafe"}, "cafe1", true},
  };
  for (const Case& c : cases) {
    Db fresh;
    fresh.channels = c.channels;
    install(fresh);
    forget_changes();
    EXPECT_EQ(add(c.cid, "n", post("1", kNow)), c.filed) << c.cid;
    EXPECT_EQ(room(c.cid) != nullptr, c.filed) << c.cid << ": a refused post creates no room";
    EXPECT_EQ(store_.dirty(), c.filed);
  }
}

TEST_F(AddPostFixture, HiddenRoomTakesANameButNoPosts) {
  Db fresh;
  fresh.rooms["blog:x"] = Room{"blog:x", "", true, {}};
  fresh.rooms["blog:y"] = Room{"blog:y", "이름", true, {}};
  install(fresh);

  EXPECT_FALSE(add("blog:x", "블로그", post("1", kNow)));
  EXPECT_EQ(room("blog:x")->name, "블로그");
  EXPECT_TRUE(room("blog:x")->items.empty());
  EXPECT_TRUE(store_.dirty());

  forget_changes();
  EXPECT_FALSE(add("blog:y", "다른 이름", post("1", kNow)));
  EXPECT_EQ(room("blog:y")->name, "이름");
  EXPECT_FALSE(store_.dirty());
}

TEST_F(AddPostFixture, KnownPostTakesOnlyAMissingBodyOrImage) {
  Db fresh;
  fresh.rooms["c"] = Room{"c", "카페", false, {post("1", kNow - 10, "", "")}};
  install(fresh);

  Item same = post("1", kNow);
  EXPECT_FALSE(add("c", "카페", same));
  EXPECT_FALSE(store_.dirty());

  Item with_image = post("1", kNow, "", "https://img/1.jpg");
  with_image.title = "changed title";
  with_image.url = "changed url";
  with_image.read = true;
  EXPECT_FALSE(add("c", "카페", with_image));
  EXPECT_TRUE(store_.dirty());
  const Item& stored = room("c")->items.at(0);
  EXPECT_EQ(stored.img, "https://img/1.jpg");
  EXPECT_EQ(stored.title, "제목 1");
  EXPECT_EQ(stored.url, "https://cafe.example/1");
  EXPECT_EQ(stored.ts, kNow - 10);
  EXPECT_FALSE(stored.read);

  forget_changes();
  EXPECT_FALSE(add("c", "카페", post("1", kNow, "body", "https://img/other.jpg")));
  EXPECT_EQ(room("c")->items.at(0).body, "body");
  EXPECT_EQ(room("c")->items.at(0).img, "https://img/1.jpg");  // had one already
  EXPECT_TRUE(store_.dirty());
  EXPECT_EQ(room("c")->items.size(), 1u);
}

TEST_F(AddPostFixture, RoomNamedByItsCidTakesTheReportedName) {
  Db fresh;
  fresh.rooms["c"] = Room{"c", "c", false, {post("1", kNow)}};
  fresh.rooms["d"] = Room{"d", "제 이름", false, {post("1", kNow)}};
  install(fresh);
  EXPECT_FALSE(add("c", "카페", post("1", kNow)));
  EXPECT_EQ(room("c")->name, "카페");
  EXPECT_TRUE(store_.dirty());

  forget_changes();
  EXPECT_FALSE(add("d", "카페", post("1", kNow)));
  EXPECT_EQ(room("d")->name, "제 이름");
  EXPECT_FALSE(store_.dirty());
  EXPECT_FALSE(add("c", "", post("1", kNow)));  // an empty name changes nothing
  EXPECT_EQ(room("c")->name, "카페");
}

TEST_F(AddPostFixture, FullRoomDropsItsOldest) {
  Db fresh;
  Room full{"c", "n", false, {}};
  for (int i = 0; i < 500; ++i)
    full.items.push_back(post("old" + std::to_string(i), kNow - 1000 + i));
  fresh.rooms["c"] = full;
  install(fresh);
  EXPECT_TRUE(add("c", "n", post("new", kNow)));
  const auto& items = room("c")->items;
  EXPECT_EQ(items.size(), 500u);
  EXPECT_EQ(items.front().id, "old1");
  EXPECT_EQ(items.back().id, "new");
}

TEST_F(AddPostFixture, OversizedRoomFromDiskIsCutToTheNewest500) {
  Db fresh;
  Room big{"c", "n", false, {}};
  for (int i = 0; i < 800; ++i) big.items.push_back(post(std::to_string(i), kNow - 800 + i));
  fresh.rooms["c"] = big;
  install(fresh);
  EXPECT_TRUE(add("c", "n", post("new", kNow)));
  EXPECT_EQ(room("c")->items.size(), 500u);
  EXPECT_EQ(room("c")->items.front().id, "301");
}

TEST_F(AddPostFixture, AgeCutKeepsTheCutoffAndPassesOverSavedPosts) {
  const std::int64_t cutoff = kNow - kItemMaxAgeSecs;
  Db fresh;
  Item saved_old = post("saved-old", cutoff - 1);
  saved_old.saved = true;
  Item unread_old = post("unread-old", cutoff - 100000);
  Item read_old = post("read-old", cutoff - 50);
  read_old.read = true;
  Item deleted_old = post("deleted-old", cutoff - 2);
  deleted_old.deleted = true;
  fresh.rooms["c"] = Room{
      "c", "n", false, {unread_old, read_old, deleted_old, saved_old, post("at-cutoff", cutoff)}};
  fresh.rooms["stale"] = Room{"stale", "n", false, {post("a", cutoff - 5), post("b", cutoff - 1)}};
  install(fresh);

  EXPECT_TRUE(add("c", "n", post("new", kNow)));
  EXPECT_EQ(ids(room("c")->items), (std::vector<std::string>{"saved-old", "at-cutoff", "new"}));
  EXPECT_TRUE(add("stale", "n", post("new", kNow)));
  EXPECT_EQ(ids(room("stale")->items), std::vector<std::string>{"new"});
}

// A busy board room: 500 newer posts arrive within a day, while the posts
// the user starred are older than 30 days or behind the 500th.
TEST_F(AddPostFixture, FullRoomKeepsItsSavedPostsThroughBothCuts) {
  const std::int64_t cutoff = kNow - kItemMaxAgeSecs;
  Db fresh;
  Room full{"c", "n", false, {}};
  auto starred = [](Item item) {
    item.saved = true;
    return item;
  };
  full.items.push_back(starred(post("month-old", cutoff - 3600)));
  full.items.push_back(post("expired", cutoff - 60));
  for (int i = 0; i < 500; ++i) {
    const std::string id = "p" + std::to_string(i);
    full.items.push_back(i % 100 == 3 ? starred(post(id, kNow - 1000 + i))
                                      : post(id, kNow - 1000 + i));
  }
  fresh.rooms["c"] = full;
  install(fresh);

  for (int i = 0; i < 500; ++i)
    ASSERT_TRUE(add("c", "n", post("new" + std::to_string(i), kNow - 400 + i / 2)));
  const auto& items = room("c")->items;
  std::vector<std::string> want = {"month-old", "p3", "p103", "p203", "p303", "p403"};
  for (int i = 0; i < 500; ++i) want.push_back("new" + std::to_string(i));
  EXPECT_EQ(ids(items), want);
  EXPECT_EQ(items.size(), 506u) << "500 unsaved posts and every saved one";

  // The next cut after unstarring takes them like any other post.
  {
    auto& stored = lock_store(store_).usable()->rooms.at("c").items;
    for (Item& item : stored) item.saved = item.id == "p303";
  }
  EXPECT_TRUE(add("c", "n", post("later", kNow)));
  want.erase(want.begin(), want.begin() + 6);
  want.erase(want.begin());  // the oldest unsaved post goes for the new one
  want.insert(want.begin(), "p303");
  want.push_back("later");
  EXPECT_EQ(ids(room("c")->items), want);
}

TEST_F(AddPostFixture, RoomsAreTrimmedOnlyWhenAPostIsAppended) {
  Db fresh;
  fresh.rooms["c"] = Room{"c", "n", false, {post("ancient", 5)}};
  install(fresh);
  EXPECT_FALSE(add("c", "n", post("ancient", kNow)));  // a repeat trims nothing
  EXPECT_EQ(room("c")->items.size(), 1u);
}

TEST_F(AddPostFixture, EqualTimesKeepAppendOrderAndAClockGoneBackSortsIn) {
  install(Db{});
  EXPECT_TRUE(add("c", "n", post("a", kNow)));
  EXPECT_TRUE(add("c", "n", post("b", kNow)));
  EXPECT_TRUE(add("c", "n", post("c", kNow)));
  EXPECT_TRUE(add("c", "n", post("earlier", kNow - 60)));  // the clock went back
  EXPECT_TRUE(add("c", "n", post("d", kNow - 60)));
  EXPECT_EQ(ids(room("c")->items), (std::vector<std::string>{"earlier", "d", "a", "b", "c"}));
}

TEST_F(AddPostFixture, RoomOutOfOrderFromDiskIsSortedWhenAPostIsFiled) {
  struct Case {
    std::vector<std::pair<std::string, std::int64_t>> stored;
    std::int64_t new_ts;
    std::vector<std::string> want;
  } cases[] = {
      {{{"b", kNow - 30}, {"a", kNow - 50}, {"c", kNow - 20}}, kNow - 40, {"a", "new", "b", "c"}},
      {{{"a", kNow - 50}, {"b", kNow - 10}, {"c", kNow - 20}},
       kNow - 15,
       {"a", "c", "new", "b"}},  // the last pair
      {{{"a", kNow - 50}, {"b", kNow - 20}, {"c", kNow - 20}},
       kNow - 20,
       {"a", "b", "c", "new"}},  // in order
  };
  for (const Case& c : cases) {
    Db fresh;
    Room stored{"c", "n", false, {}};
    for (const auto& [id, ts] : c.stored) stored.items.push_back(post(id, ts));
    fresh.rooms["c"] = stored;
    install(fresh);
    EXPECT_TRUE(add("c", "n", post("new", c.new_ts)));
    EXPECT_EQ(ids(room("c")->items), c.want) << c.want[1];
  }
}

TEST(AddPostDrop, SignedCutoffKeepsOrder) {
  ItemList items = {post("a", 5), post("b", -10), post("c", 0), post("d", -3), post("e", 7)};
  drop_items_before(items, -3);
  EXPECT_EQ(ids(items), (std::vector<std::string>{"a", "c", "d", "e"}));
  drop_items_before(items, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(items.size(), 4u);
  drop_items_before(items, 100);
  EXPECT_TRUE(items.empty());
}

TEST(AddPostDrop, OldRunAtTheFrontAndStragglersBehindItBothGo) {
  ItemList items = {post("a", 1), post("b", 2), post("c", 9), post("d", 3), post("e", 10)};
  drop_items_before(items, 5);
  EXPECT_EQ(ids(items), (std::vector<std::string>{"c", "e"}));
}

// In order (the list a filing leaves, cut at its front) and out of order
// (a room read from disk): saved posts stay where they were.
TEST(AddPostDrop, SavedPostsStayInOrderAndOutOfOrder) {
  auto saved = [](Item item) {
    item.saved = true;
    return item;
  };
  auto kept = [](std::vector<Item> items) {
    std::erase_if(items, [](const Item& item) { return item.ts < 5 && !item.saved; });
    return ids(items);
  };
  const std::vector<Item> cases[] = {
      {saved(post("a", 1)), post("b", 2), saved(post("c", 3)), post("d", 4), post("e", 9)},
      {post("a", 9), saved(post("b", 2)), post("c", 1), post("d", 7), saved(post("e", 3))},
      {saved(post("a", 1)), saved(post("b", 2))},
      {post("a", 1), post("b", 2)},
  };
  for (const std::vector<Item>& items : cases) {
    ItemList in_order;
    for (const Item& item : items) in_order.insert_in_ts_order(item);
    std::vector<Item> sorted(in_order.begin(), in_order.end());
    drop_items_before(in_order, 5);
    EXPECT_EQ(ids(in_order), kept(sorted)) << "in order";
    const std::vector<std::string> left = kept(sorted);
    for (const Item& item : items) {  // the id table follows the posts that moved
      const auto at = std::find(left.begin(), left.end(), item.id);
      const Item* found = in_order.find(item.id);
      EXPECT_EQ(found ? found - std::as_const(in_order).data() : -1,
                at == left.end() ? -1 : at - left.begin());
    }

    ItemList unsorted(items);
    drop_items_before(unsorted, 5);
    EXPECT_EQ(ids(unsorted), kept(items)) << "out of order";
  }
}

TEST(AddPostDrop, CountCutKeepsTheNewestUnsavedAndEverySaved) {
  ItemList items;
  std::vector<std::string> want;
  for (int i = 0; i < 600; ++i) {
    Item item = post(std::to_string(i), i);
    item.saved = i < 150 && i % 2 == 0;  // 75 saved among the oldest
    // 525 unsaved: the oldest 25 of them (1, 3, ... 49) go.
    if (item.saved || i >= 50) want.push_back(item.id);
    items.push_back(item);
  }
  keep_newest(items);
  EXPECT_EQ(ids(items), want);
  EXPECT_EQ(items.find("49"), nullptr);
  ASSERT_NE(items.find("48"), nullptr);
  EXPECT_EQ(items.find("48") - &items[0], 24);
}

TEST(AddPostClock, UnixNowIsWholeSecondsOfTheWallClock) {
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::int64_t now = unix_now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 1);
}

TEST(AddPostClock, ShippedOverloadCutsByTheRealClock) {
  Store store;
  Db fresh;
  fresh.rooms["c"] = Room{"c", "n", false, {post("old", unix_now() - kItemMaxAgeSecs - 60)}};
  lock_store(store).db() = fresh;
  EXPECT_TRUE(add_post(store, "c", "n", post("new", unix_now())));
  EXPECT_EQ(ids(lock_store(store).usable()->rooms.at("c").items), std::vector<std::string>{"new"});
}

}  // namespace
}  // namespace pallimo
