#include "store/item_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/posts.h"

namespace pallimo {
namespace {

using testing::ids;
using testing::post;

TEST(ItemListSort, StableLikeMergeSortOnEveryShape) {
  std::mt19937 random(3);
  auto check = [](std::vector<Item> items) {
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Item& a, const Item& b) { return a.ts < b.ts; });
    sort_items_by_ts(items);
    EXPECT_EQ(ids(items), ids(expected));
  };
  for (int length : {0, 1, 2, 3, 10, 501, 3000}) {
    std::vector<Item> sorted, reversed, few_values, last_out_of_place;
    for (int i = 0; i < length; ++i) {
      sorted.push_back(post(std::to_string(i), i));
      reversed.push_back(post(std::to_string(i), length - i));
      few_values.push_back(post(std::to_string(i), static_cast<std::int64_t>(random() % 4) - 2));
      last_out_of_place.push_back(post(std::to_string(i), i == length - 1 ? length / 2 : i));
    }
    check(sorted);
    check(reversed);
    check(few_values);
    check(last_out_of_place);
  }
}

// The place of the first post with `id` in `items`, or -1.
std::ptrdiff_t first_place(std::span<const Item> items, std::string_view id) {
  const auto at =
      std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
  return at == items.end() ? -1 : at - items.begin();
}

// A room's list under what filing and the commands do to it, beside a plain
// vector doing the same: appends, the count cut from the front (which only
// moves the list's start), erasing in the middle, copies taken between,
// posts placed by ts (ties, repeated ids, a room put out of order through a
// reference), and its id lookup after every step, whether the step kept the
// lookup's table or dropped it.
TEST(ItemListModel, BehavesLikeAVectorWhateverWasDroppedFromTheFront) {
  std::mt19937 random(11);
  ItemList list;
  const ItemList& view = list;  // reads that leave the id table as it is
  std::vector<Item> model;
  auto by_ts = [](const Item& a, const Item& b) { return a.ts < b.ts; };
  int next = 0;
  for (int step = 0; step < 6000; ++step) {
    const unsigned op = random() % 14;
    if (op < 6 || model.empty()) {
      Item item = post(std::to_string(next), next);
      ++next;
      list.push_back(item);
      model.push_back(item);
      if (model.size() > 40) {  // the count cut, as in a full room
        const auto over = static_cast<std::ptrdiff_t>(model.size() - 40);
        list.erase(list.begin(), list.begin() + over);
        model.erase(model.begin(), model.begin() + over);
      }
    } else if (op < 8) {
      const auto n = static_cast<std::ptrdiff_t>(random() % (model.size() + 1));
      list.erase(list.begin(), list.begin() + n);
      model.erase(model.begin(), model.begin() + n);
    } else if (op == 8) {
      const auto at = static_cast<std::ptrdiff_t>(random() % model.size());
      list.erase(list.begin() + at);
      model.erase(model.begin() + at);
    } else if (op == 9) {
      ItemList copy = list;
      ASSERT_EQ(copy, model);
      list = std::move(copy);
    } else if (op == 10) {
      const auto n = random() % (model.size() + 1);
      if (random() % 2) {
        list.erase_front(n);
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(n));
      } else {
        // The cuts that pass over saved posts: the first n unsaved go.
        list.erase_oldest_unsaved(n);
        std::size_t left = n;
        std::erase_if(model, [&](const Item& item) { return !item.saved && left && left--; });
      }
    } else if (op < 13) {
      // A ts among the newest with ties, now and then an id the list holds.
      const std::string id =
          op == 12 ? model[random() % model.size()].id : "p" + std::to_string(next++);
      Item item = post(id, next - static_cast<std::int64_t>(random() % 8));
      list.insert_in_ts_order(item);
      model.push_back(item);
      std::stable_sort(model.begin(), model.end(), by_ts);
      if (model.size() > 70) {  // the count cut of a bigger room
        const auto over = model.size() - 70;
        list.erase_front(over);
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(over));
      }
    } else {
      // An edit through a reference: a new id, or a ts that puts the list
      // out of order.
      const auto at = random() % model.size();
      const unsigned edit = random() % 3;
      if (edit == 0) {
        list[at].saved = model[at].saved = !model[at].saved;
      } else if (edit == 1) {
        list[at].id = model[at].id = "e" + std::to_string(next++);
      } else {
        list[at].ts = model[at].ts = next - static_cast<std::int64_t>(random() % 100);
      }
    }
    ASSERT_EQ(view.size(), model.size()) << "step " << step;
    ASSERT_EQ(ids(view), ids(model)) << "step " << step;
    if (!model.empty()) {
      ASSERT_EQ(view.front(), model.front());
      ASSERT_EQ(view.back(), model.back());
      ASSERT_EQ(view.at(model.size() - 1), model.back());
    }
    std::vector<std::string> wanted = ids(model);
    wanted.push_back("missing");
    for (const std::string& id : wanted) {
      const Item* found = list.find(id);
      ASSERT_EQ(found ? found - view.data() : -1, first_place(model, id))
          << "step " << step << " id " << id;
    }
    ASSERT_EQ(list.saved_count(),
              static_cast<std::size_t>(std::count_if(model.begin(), model.end(),
                                                     [](const Item& item) { return item.saved; })))
        << "step " << step;
  }
  EXPECT_THROW(view.at(view.size()), std::out_of_range);
}

TEST(ItemListModel, EveryPostDroppedFromTheFrontLeavesAnEmptyList) {
  ItemList list = {post("a", 1), post("b", 2)};
  list.erase(list.begin(), list.end());
  EXPECT_TRUE(list.empty());
  list.push_back(post("c", 3));
  EXPECT_EQ(ids(list), std::vector<std::string>{"c"});
  EXPECT_EQ(std::vector<std::string>(1, list.rbegin()->id), std::vector<std::string>{"c"});
}

// A room read at its cap (the reader reserves for what it read) then takes
// new posts while its oldest go, for longer than a compaction cycle: the
// posts never leave the buffer they were read into, so no post is copied
// to make room.
TEST(ItemListModel, AFullRoomTakesPostsWithoutGrowing) {
  ItemList list;
  list.reserve(500);
  for (int i = 0; i < 500; ++i) list.push_back(post(std::to_string(i), i));
  const Item* buffer = std::as_const(list).data();
  for (int i = 500; i < 2000; ++i) {
    list.insert_in_ts_order(post(std::to_string(i), i));
    list.erase_oldest_unsaved(1);
    const Item* first = std::as_const(list).data();
    ASSERT_TRUE(first >= buffer && first + list.size() <= buffer + 500 + 500 / 4 + 2) << i;
  }
  EXPECT_EQ(list.front().id, "1500");
  EXPECT_NE(list.find("1999"), nullptr);
}

}  // namespace
}  // namespace pallimo
