// The feed store's records: feed_store.json holds a Db, window.json a
// WinState.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/item_list.h"
#include "store/kind.h"

namespace pallimo {

struct Room {
  std::string cid;
  std::string name;
  bool hidden = false;
  ItemList items;

  bool operator==(const Room&) const = default;
};

struct Sub {
  std::string id;
  std::string site;
  std::string url;
  std::string name;
  std::string mode;
  std::string keyword;
  std::string author;
  std::int64_t min_comments = 0;
  std::int64_t min_likes = 0;
  std::int64_t min_views = 0;

  bool operator==(const Sub&) const = default;
};

// The size of the last document a Db was read from or written to, so that
// the next save reserves its buffer at once. A hint only: it is not part of
// the record's value, and copies carry it along.
class DocumentSize {
 public:
  DocumentSize() = default;
  DocumentSize(const DocumentSize& other) noexcept : bytes_(other.get()) {}
  DocumentSize& operator=(const DocumentSize& other) noexcept {
    set(other.get());
    return *this;
  }
  std::size_t get() const { return bytes_.load(std::memory_order_relaxed); }
  // Const: writing a document doesn't change the records it holds.
  void set(std::size_t bytes) const { bytes_.store(bytes, std::memory_order_relaxed); }
  bool operator==(const DocumentSize&) const { return true; }

 private:
  mutable std::atomic<std::size_t> bytes_{0};
};

struct Db {
  std::unordered_map<std::string, Room> rooms;
  bool mute = false;
  bool os_toast = false;
  bool onboarded = false;
  std::string notif_size;
  std::vector<std::string> channels;
  std::vector<Sub> subs;
  DocumentSize document_size;

  bool operator==(const Db&) const = default;
};

// Main-window geometry in logical pixels.
struct WinState {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  bool operator==(const WinState&) const = default;
};

// The first subscription whose id equals `id` byte for byte.
std::optional<Sub> find_sub(std::vector<Sub> subs, std::string_view id);
Item clone_item(const Item& item);

}  // namespace pallimo
