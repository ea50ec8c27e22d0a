// The records' JSON form, written: feed_store.json (Db), window.json
// (WinState) and the lists the commands reply with. Exact, compact bytes;
// members go in the order of the field tables (record_fields.h) and keys
// are the field names.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "store/record_types.h"

namespace pallimo {

// Appends an item's eleven members without the surrounding braces; the
// collection rows put them after their own members in one flat object.
void write_item_members(std::string& out, const Item& item);
void write_item_list(std::string& out, std::span<const Item> items);
void write_sub_list(std::string& out, const std::vector<Sub>& subs);
void write_db(std::string& out, const Db& db);
std::string write_db(const Db& db);
// The same bytes in parts: `out` is handed to `flush` whenever it holds
// `part_size` bytes or more at the end of a room, and once at the end;
// `flush` takes the bytes and empties it. A large store is written this way
// without being held whole in memory.
void write_db(std::string& out, const Db& db, std::size_t part_size,
              const std::function<void(std::string&)>& flush);
std::string write_win_state(const WinState& state);

}  // namespace pallimo
