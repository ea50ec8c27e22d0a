#include "store/item_list.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace pallimo {

void sort_items_by_ts(std::span<Item> items) {
  // Insertion sort: each out-of-place item moves behind the last item with a
  // ts not greater than its own, which keeps equal ts in append order. A list
  // read from disk may be in any order, so a badly shuffled one falls back
  // to a merge sort instead of costing n² moves.
  const std::size_t budget = 4 * items.size() + 16;
  std::size_t moved = 0;
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i - 1].ts <= items[i].ts) continue;
    auto begin = items.begin();
    auto place = std::upper_bound(begin, begin + static_cast<std::ptrdiff_t>(i), items[i].ts,
                                  [](std::int64_t ts, const Item& item) { return ts < item.ts; });
    moved += static_cast<std::size_t>(begin + static_cast<std::ptrdiff_t>(i) - place);
    std::rotate(place, begin + static_cast<std::ptrdiff_t>(i),
                begin + static_cast<std::ptrdiff_t>(i) + 1);
    if (moved > budget) {
      std::stable_sort(items.begin(), items.end(),
                       [](const Item& a, const Item& b) { return a.ts < b.ts; });
      return;
    }
  }
}

namespace {

std::size_t id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
std::uint32_t id_tag(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

void ItemList::take(ItemList& other) noexcept {
  slots_ = std::move(other.slots_);
  head_ = std::exchange(other.head_, 0);
  index_ = std::move(other.index_);
  indexed_ = std::exchange(other.indexed_, true);
  sorted_ = std::exchange(other.sorted_, true);
  saved_ = std::exchange(other.saved_, 0);
  other.slots_.clear();
  other.index_.clear();
}

void ItemList::index_slot(std::size_t hash, std::uint32_t slot) {
  const std::size_t mask = index_.size() - 1;
  std::size_t at = hash & mask;
  while (index_[at].slot != kNoSlot) at = (at + 1) & mask;
  index_[at] = {id_tag(hash), slot};
}

ItemList::IndexEntry& ItemList::entry_of(std::size_t hash, std::uint32_t slot) {
  const std::size_t mask = index_.size() - 1;
  std::size_t at = hash & mask;
  while (index_[at].slot != slot) at = (at + 1) & mask;
  return index_[at];
}

void ItemList::unindex_slot(std::size_t hash, std::uint32_t slot) {
  const std::size_t mask = index_.size() - 1;
  std::size_t at = static_cast<std::size_t>(&entry_of(hash, slot) - index_.data());
  // Linear probing without tombstones: later entries of the run that could
  // sit in the freed place move back into it.
  for (std::size_t next = (at + 1) & mask; index_[next].slot != kNoSlot; next = (next + 1) & mask) {
    const std::size_t home = id_hash(slots_[index_[next].slot].id) & mask;
    if (((next - home) & mask) >= ((next - at) & mask)) {
      index_[at] = index_[next];
      at = next;
    }
  }
  index_[at] = {0, kNoSlot};
}

void ItemList::shift_slots_from(std::uint32_t first, std::int64_t by) {
  for (IndexEntry& entry : index_) {
    if (entry.slot != kNoSlot && entry.slot >= first) {
      entry.slot = static_cast<std::uint32_t>(entry.slot + by);
    }
  }
}

void ItemList::build_index() {
  std::size_t length = 16;
  while (length < 2 * size()) length *= 2;
  index_.assign(length, IndexEntry{0, kNoSlot});
  sorted_ = true;
  saved_ = 0;
  for (std::size_t slot = head_; slot < slots_.size(); ++slot) {
    index_slot(id_hash(slots_[slot].id), static_cast<std::uint32_t>(slot));
    if (slot > head_ && slots_[slot - 1].ts > slots_[slot].ts) sorted_ = false;
    saved_ += slots_[slot].saved ? 1 : 0;
  }
  indexed_ = true;
}

Item* ItemList::find(std::string_view id) {
  if (!indexed_) build_index();
  if (index_.empty()) return nullptr;
  const std::size_t hash = id_hash(id);
  const std::uint32_t tag = id_tag(hash);
  const std::size_t mask = index_.size() - 1;
  // A room read from disk may hold an id twice; the first in order counts.
  std::uint32_t first = kNoSlot;
  for (std::size_t at = hash & mask; index_[at].slot != kNoSlot; at = (at + 1) & mask) {
    const IndexEntry entry = index_[at];
    if (entry.tag == tag && entry.slot < first && slots_[entry.slot].id == id) first = entry.slot;
  }
  return first == kNoSlot ? nullptr : &slots_[first];
}

void ItemList::push_back(Item item) {
  if (indexed_) {
    if (2 * (size() + 1) > index_.size()) {
      slots_.push_back(std::move(item));
      build_index();  // grows the table
      return;
    }
    if (!empty() && slots_.back().ts > item.ts) sorted_ = false;
    saved_ += item.saved ? 1 : 0;
    index_slot(id_hash(item.id), static_cast<std::uint32_t>(slots_.size()));
  }
  slots_.push_back(std::move(item));
}

void ItemList::insert_in_ts_order(Item item) {
  if (!indexed_) build_index();
  if (!sorted_) {
    sort_items_by_ts(std::span<Item>(slots_.data() + head_, size()));
    build_index();  // every post may have moved
  }
  const auto place =
      std::upper_bound(slots_.begin() + static_cast<difference_type>(head_), slots_.end(), item.ts,
                       [](std::int64_t ts, const Item& post) { return ts < post.ts; });
  const auto slot = static_cast<std::uint32_t>(place - slots_.begin());
  const std::size_t hash = id_hash(item.id);
  saved_ += item.saved ? 1 : 0;
  slots_.insert(place, std::move(item));
  if (2 * size() > index_.size()) {
    build_index();  // grows the table
    return;
  }
  // Mostly the newest post, which goes at the end and moves nothing.
  if (slot + 1 < slots_.size()) shift_slots_from(slot, 1);
  index_slot(hash, slot);
}

ItemList::iterator ItemList::erase(const_iterator first, const_iterator last) {
  if (first == last) return slots_.begin() + (first - slots_.cbegin());
  if (first != cbegin()) {
    drop_index();
    return slots_.erase(first, last);
  }
  const auto from = static_cast<size_type>(first - slots_.cbegin());
  const auto to = static_cast<size_type>(last - slots_.cbegin());
  // Cleared rather than destroyed, so the post's texts go now; the slot
  // itself goes at the next compaction.
  for (size_type i = from; i < to; ++i) {
    if (indexed_) {
      unindex_slot(id_hash(slots_[i].id), static_cast<std::uint32_t>(i));
      saved_ -= slots_[i].saved ? 1 : 0;
    }
    slots_[i] = Item();
  }
  head_ = to;
  if (head_ == slots_.size()) {
    clear();
  } else if (head_ * 4 > size()) {
    slots_.erase(slots_.begin(), slots_.begin() + static_cast<difference_type>(head_));
    if (indexed_) shift_slots_from(0, -static_cast<std::int64_t>(head_));
    head_ = 0;
  }
  return slots_.begin() + static_cast<difference_type>(head_);
}

void ItemList::erase_oldest_unsaved(size_type count) {
  // The shortest front run that holds `count` unsaved posts.
  size_type end = head_;
  size_type unsaved = 0;
  for (; end < slots_.size() && unsaved < count; ++end) unsaved += slots_[end].saved ? 0 : 1;
  // Its saved posts move back, in order, to the end of the run.
  size_type to = end;
  for (size_type from = end; from-- > head_;) {
    if (!slots_[from].saved || --to == from) continue;
    if (indexed_) {
      std::swap(entry_of(id_hash(slots_[from].id), static_cast<std::uint32_t>(from)).slot,
                entry_of(id_hash(slots_[to].id), static_cast<std::uint32_t>(to)).slot);
    }
    std::swap(slots_[from], slots_[to]);
  }
  erase_front(unsaved);
}

}  // namespace pallimo
