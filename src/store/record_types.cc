/*
 * Finds the first subscription with a given id, and copies an item whole.
 */
#include "store/record_types.h"

#include <utility>

namespace pallimo {

std::optional<Sub> find_sub(std::vector<Sub> subs, std::string_view id) {
  for (Sub& sub : subs) {
    // `subs` is a by-value parameter, so moving the match out leaves the caller's vector
    // untouched.
    if (sub.id == id) return std::move(sub);
  }
  return std::nullopt;
}

Item clone_item(const Item& item) { return item; }

}  // namespace pallimo
