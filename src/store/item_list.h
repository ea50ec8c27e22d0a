// A post (Item) and a room's list of posts (ItemList).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/kind.h"

namespace pallimo {

struct Item {
  std::string id;
  std::string url;
  std::string title;
  Kind kind = Kind::Board;
  std::string body;
  std::string img;
  std::string meta;
  std::int64_t ts = 0;
  bool read = false;
  bool saved = false;
  bool deleted = false;

  bool operator==(const Item&) const = default;
};

// Stable, ascending by ts. About one pass when only the last item is out of
// place, which is the case after an append.
void sort_items_by_ts(std::span<Item> items);

// A room's posts, in order: a vector whose oldest posts can leave without
// moving the rest. A full room drops its oldest post for every new one, and
// shifting 499 posts down each time was most of what filing a post cost.
// Erasing from the front only clears those slots and moves the start; the
// posts move down once the cleared front outgrows a quarter of the list, so
// each removal moves about four posts however long the room is.
//
// Filing a post also looks its id up among the room's posts and places it by
// ts; both would read every post. The list keeps a small table of its ids'
// hashes for the lookup and knows whether it is in ts order. Anything handed
// out that can change a post (a mutable iterator, reference or pointer)
// could change an id or the order, so it drops the table, which the next
// lookup rebuilds; push_back, find, insert_in_ts_order and erasing from the
// front keep it. With the table the list also knows how many posts are saved.
class ItemList {
 public:
  using value_type = Item;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Item&;
  using const_reference = const Item&;
  using iterator = std::vector<Item>::iterator;
  using const_iterator = std::vector<Item>::const_iterator;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ItemList() = default;
  // Implicit, so that a room is made from its posts as from a vector.
  ItemList(std::vector<Item> items) : slots_(std::move(items)), indexed_(false) {}
  ItemList(std::initializer_list<Item> items) : slots_(items), indexed_(false) {}
  // A copy is mostly a snapshot to write out: it builds its table only when
  // something is looked up in it.
  ItemList(const ItemList& other) : slots_(other.begin(), other.end()), indexed_(false) {}
  ItemList(ItemList&& other) noexcept { take(other); }
  ItemList& operator=(const ItemList& other) {
    if (this != &other) {
      slots_.assign(other.begin(), other.end());
      head_ = 0;
      indexed_ = false;
    }
    return *this;
  }
  ItemList& operator=(ItemList&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }

  iterator begin() { return drop_index(), slots_.begin() + static_cast<difference_type>(head_); }
  iterator end() { return drop_index(), slots_.end(); }
  const_iterator begin() const { return slots_.begin() + static_cast<difference_type>(head_); }
  const_iterator end() const { return slots_.end(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  size_type size() const { return slots_.size() - head_; }
  bool empty() const { return size() == 0; }
  Item* data() { return drop_index(), slots_.data() + head_; }
  const Item* data() const { return slots_.data() + head_; }
  Item& operator[](size_type i) { return drop_index(), slots_[head_ + i]; }
  const Item& operator[](size_type i) const { return slots_[head_ + i]; }
  Item& at(size_type i) {
    return i < size() ? (*this)[i] : throw std::out_of_range("ItemList::at");
  }
  const Item& at(size_type i) const {
    return i < size() ? (*this)[i] : throw std::out_of_range("ItemList::at");
  }
  Item& front() { return (*this)[0]; }
  const Item& front() const { return (*this)[0]; }
  Item& back() { return drop_index(), slots_.back(); }
  const Item& back() const { return slots_.back(); }

  void push_back(Item item);
  template <class... Args>
  Item& emplace_back(Args&&... args) {
    drop_index();  // the caller fills the post in through the reference
    return slots_.emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() {
    drop_index();
    slots_.pop_back();
  }
  iterator erase(const_iterator first, const_iterator last);
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  // The oldest `count` posts go.
  void erase_front(size_type count) {
    erase(cbegin(), cbegin() + static_cast<difference_type>(count));
  }
  // The first `count` posts that are not saved go (all of them when fewer);
  // saved posts among them stay, in their order: what the count and age
  // cuts of a sorted room do. The saved ones move back behind the others,
  // so the rest leaves from the front and the id table is kept.
  void erase_oldest_unsaved(size_type count);
  // True when the list is known to be in ts order: always after
  // insert_in_ts_order, and after anything that keeps the id table.
  bool known_in_ts_order() const { return indexed_ && sorted_; }
  // How many posts are saved, known with the id table, so that the count
  // cut of a full room need not read every post.
  size_type saved_count() {
    if (!indexed_) build_index();
    return saved_;
  }
  // Builds the id table now rather than at the first lookup: the store's
  // load does it for every room, so that the first report after start does
  // not pay it for each room it files a post in.
  void index_ids() {
    if (!indexed_) build_index();
  }
  void clear() {
    slots_.clear();
    head_ = 0;
    index_.clear();
    indexed_ = true;
    sorted_ = true;
    saved_ = 0;
  }
  // Room for `count` posts and for the slots that cuts from the front clear
  // before the posts move down, so that a room that stays at `count` posts
  // while new ones come and the oldest go never grows its buffer again:
  // growing copies every post. A quarter more slots than posts.
  void reserve(size_type count) { slots_.reserve(head_ + count + count / 4 + 2); }
  void resize(size_type count) {
    drop_index();
    slots_.resize(head_ + count);
  }

  // The first post whose id is `id`, or null. The post may be edited through
  // the pointer, except for its id and ts.
  Item* find(std::string_view id);
  // Places `item` behind the last post whose ts is not greater than its
  // own, so equal ts keep the order they came in. A list out of order is
  // first sorted the way sort_items_by_ts sorts, so the result is always the
  // list and the item, appended, then stably sorted by ts.
  void insert_in_ts_order(Item item);

  friend bool operator==(const ItemList& a, const ItemList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ItemList& a, const std::vector<Item>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // One slot of the open-addressed id table: part of the id's hash, so that
  // most misses never read a post, and the post's place in slots_.
  struct IndexEntry {
    std::uint32_t tag;
    std::uint32_t slot;
  };
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

  void drop_index() { indexed_ = false; }
  void take(ItemList& other) noexcept;
  void build_index();
  void index_slot(std::size_t hash, std::uint32_t slot);
  void unindex_slot(std::size_t hash, std::uint32_t slot);
  IndexEntry& entry_of(std::size_t hash, std::uint32_t slot);
  void shift_slots_from(std::uint32_t first, std::int64_t by);

  std::vector<Item> slots_;
  size_type head_ = 0;             // cleared slots before the first post
  std::vector<IndexEntry> index_;  // a power of two long, at most half full
  bool indexed_ = true;            // index_ holds every post's id and sorted_ is known
  bool sorted_ = true;             // the posts are known to be in ts order
  size_type saved_ = 0;            // the saved posts, while indexed_
};

}  // namespace pallimo
