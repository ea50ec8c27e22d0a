#include "store/records.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "util/json_writer.h"
#include "util/utf8.h"

namespace pallimo {

// ============================================================================
// Kind
// ============================================================================

namespace {

struct KindText {
  Kind kind;
  std::string_view name;
  std::string_view label;
};

constexpr std::array<KindText, 6> kKinds = {{
    {Kind::Board, "Board", "게시판"},
    {Kind::Keyword, "Keyword", "키워드"},
    {Kind::Member, "Member", "멤버"},
    {Kind::Mine, "Mine", "내 활동"},
    {Kind::Blog, "Blog", "이웃새글"},
    {Kind::Etc, "Etc", "새 글"},
}};

const KindText& kind_text(Kind kind) {
  auto index = static_cast<std::size_t>(kind);
  // A Kind outside the six values can only come from a cast; show it as Etc
  // rather than reading past the table.
  return index < kKinds.size() ? kKinds[index] : kKinds.back();
}

}  // namespace

std::string_view kind_name(Kind kind) { return kind_text(kind).name; }

std::string_view kind_label(Kind kind) { return kind_text(kind).label; }

std::optional<Kind> kind_from_name(std::string_view name) {
  for (const KindText& entry : kKinds) {
    if (entry.name == name) return entry.kind;
  }
  return std::nullopt;
}

// ============================================================================
// ItemList
// ============================================================================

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
  for (std::size_t slot = head_; slot < slots_.size(); ++slot) {
    index_slot(id_hash(slots_[slot].id), static_cast<std::uint32_t>(slot));
    if (slot > head_ && slots_[slot - 1].ts > slots_[slot].ts) sorted_ = false;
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
    if (indexed_) unindex_slot(id_hash(slots_[i].id), static_cast<std::uint32_t>(i));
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

// ============================================================================
// Writer: values
// ============================================================================

namespace {

void append_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

// Shortest round-trip digits; a whole number keeps ".0" so it reads as a
// floating-point value ("520.0"). Exponent forms ("1e+20") are whole JSON
// numbers already and get nothing appended.
void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    // Geometry is always finite; this only keeps the document valid JSON.
    out.append("0.0");
    return;
  }
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out.append(digits);
  if (digits.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

// `"key":` for a key that needs no escaping. `first` members get no comma.
void append_key(std::string& out, std::string_view key, bool first = false) {
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

void append_string_list(std::string& out, const std::vector<std::string>& texts) {
  out.push_back('[');
  bool first = true;
  for (const std::string& text : texts) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, text);
  }
  out.push_back(']');
}

// Rough size of the written Db, so the document is built without the
// repeated copying of a growing buffer. Escapes make it a little larger.
std::size_t estimate_written_size(const Db& db) {
  std::size_t size = 128;
  for (const auto& [key, room] : db.rooms) {
    size += key.size() + room.cid.size() + room.name.size() + 64;
    for (const Item& item : room.items) {
      size += item.id.size() + item.url.size() + item.title.size() + item.body.size() +
              item.img.size() + item.meta.size() + 140;
    }
  }
  for (const Sub& sub : db.subs) {
    size += sub.id.size() + sub.site.size() + sub.url.size() + sub.name.size() + sub.mode.size() +
            sub.keyword.size() + sub.author.size() + 160;
  }
  for (const std::string& channel : db.channels) size += channel.size() + 3;
  return size + size / 32;
}

}  // namespace

// ============================================================================
// Field tables, then the writers and readers that walk them
// ============================================================================

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

bool read_text(const element& value, std::string& out) {
  std::string_view text;
  if (value.get_string().get(text)) return false;
  out.assign(text.data(), text.size());
  return true;
}

bool read_flag(const element& value, bool& out) { return !value.get_bool().get(out); }

// Only integer tokens parse as INT64; "1.0" and "1e2" are DOUBLE and values
// from 2^63 up are UINT64, so the type alone enforces the rules.
bool read_int64(const element& value, std::int64_t& out) {
  return value.type() == element_type::INT64 && !value.get_int64().get(out);
}

bool read_double(const element& value, double& out) {
  switch (value.type()) {
    case element_type::DOUBLE: return !value.get_double().get(out);
    case element_type::INT64: {
      std::int64_t whole = 0;
      if (value.get_int64().get(whole)) return false;
      out = static_cast<double>(whole);
      return true;
    }
    case element_type::UINT64: {
      std::uint64_t whole = 0;
      if (value.get_uint64().get(whole)) return false;
      out = static_cast<double>(whole);
      return true;
    }
    default: return false;
  }
}

// The member count of an array or object, for reserving; simdjson saturates it at 0xFFFFFF,
// and a hostile document must not make us allocate for millions up front.
std::size_t reserve_hint(std::size_t size) { return std::min<std::size_t>(size, 4096); }

bool read_text_list(const element& value, std::vector<std::string>& out) {
  simdjson::dom::array array;
  if (value.get_array().get(array)) return false;
  out.clear();
  out.reserve(reserve_hint(array.size()));
  for (element entry : array) {
    if (!read_text(entry, out.emplace_back())) return false;
  }
  return true;
}

// One field of a record: its JSON key and how to read and write its value.
// The reader and the writer both walk the same table, so a field is named
// once.
template <class Record>
struct Field {
  std::string_view key;
  bool (*read)(const element&, Record&);
  void (*write)(std::string&, const Record&);
  // `,"key":` as the writer puts it before the value, made with the table
  // so that a member costs one append.
  std::array<char, 24> member{};
  std::size_t member_size = 0;

  std::string_view member_text(bool first) const {
    return std::string_view(member.data(), member_size).substr(first ? 1 : 0);
  }
};

// The value of each field type, read and written.
bool read_value(const element& v, std::string& out) { return read_text(v, out); }
bool read_value(const element& v, bool& out) { return read_flag(v, out); }
bool read_value(const element& v, std::int64_t& out) { return read_int64(v, out); }
bool read_value(const element& v, double& out) { return read_double(v, out); }
bool read_value(const element& v, Kind& out) { return read_kind(v, out); }
bool read_value(const element& v, ItemList& out) { return read_item_list(v, out); }
bool read_value(const element& v, std::vector<Sub>& out) { return read_sub_list(v, out); }
bool read_value(const element& v, std::vector<std::string>& out) { return read_text_list(v, out); }
bool read_value(const element& v, std::unordered_map<std::string, Room>& out) {
  return read_room_map(v, out);
}

template <class AfterRoom>
void write_room_map(std::string& out, const std::unordered_map<std::string, Room>& rooms,
                    AfterRoom after_room);

void write_value(std::string& out, const std::string& text) { append_json_string(out, text); }
void write_value(std::string& out, bool flag) { append_bool(out, flag); }
void write_value(std::string& out, std::int64_t number) { append_json_int(out, number); }
void write_value(std::string& out, double number) { append_double(out, number); }
void write_value(std::string& out, Kind kind) {
  out.push_back('"');
  out.append(kind_name(kind));
  out.push_back('"');
}
void write_value(std::string& out, const ItemList& items) { write_item_list(out, items); }
void write_value(std::string& out, const std::vector<Sub>& subs) { write_sub_list(out, subs); }
void write_value(std::string& out, const std::vector<std::string>& texts) {
  append_string_list(out, texts);
}
void write_value(std::string& out, const std::unordered_map<std::string, Room>& rooms) {
  write_room_map(out, rooms, [] {});
}

template <class Member>
struct MemberOf;
template <class Record, class Value>
struct MemberOf<Value Record::*> {
  using record = Record;
};

// The field `key` of the record member `Member`: field<&Item::id>("id").
template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::record> field(std::string_view key) {
  using Record = typename MemberOf<decltype(Member)>::record;
  Field<Record> made{key, [](const element& v, Record& r) { return read_value(v, r.*Member); },
                     [](std::string& out, const Record& r) { write_value(out, r.*Member); }};
  for (char c : std::string_view(",\"")) made.member[made.member_size++] = c;
  for (char c : key) made.member[made.member_size++] = c;  // field names are short
  for (char c : std::string_view("\":")) made.member[made.member_size++] = c;
  return made;
}

// The fields of a record in declaration order and which of them are
// required. The array form may stop after the last required field.
template <class Record, std::size_t N>
struct RecordShape {
  std::array<Field<Record>, N> fields;
  std::uint32_t required;

  constexpr std::size_t shortest_array() const {
    std::size_t length = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (required & (1u << i)) length = i + 1;
    }
    return length;
  }
};

// Members usually come in declaration order, so the field after the last
// match is tried first; the scan covers the rest otherwise.
template <class Record, std::size_t N>
int field_index(const RecordShape<Record, N>& shape, std::string_view key, std::size_t hint) {
  for (std::size_t step = 0; step < N; ++step) {
    std::size_t i = (hint + step) % N;
    if (shape.fields[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

template <class Record, std::size_t N>
bool read_object_form(const simdjson::dom::object& object, const RecordShape<Record, N>& shape,
                      Record& out) {
  std::uint32_t seen = 0;
  std::size_t hint = 0;
  for (auto member : object) {
    int index = field_index(shape, member.key, hint);
    if (index < 0) continue;  // unknown keys are skipped; the parser has checked their values
    const std::uint32_t bit = 1u << index;
    if (seen & bit) return false;
    seen |= bit;
    if (!shape.fields[index].read(member.value, out)) return false;
    hint = static_cast<std::size_t>(index) + 1;
  }
  return (seen & shape.required) == shape.required;
}

template <class Record, std::size_t N>
bool read_array_form(const simdjson::dom::array& array, const RecordShape<Record, N>& shape,
                     Record& out) {
  std::size_t index = 0;
  for (element value : array) {
    if (index >= N) return false;
    if (!shape.fields[index].read(value, out)) return false;
    ++index;
  }
  return index >= shape.shortest_array();
}

// `out` must hold the record's defaults on entry.
template <class Record, std::size_t N>
bool read_record(const element& value, const RecordShape<Record, N>& shape, Record& out) {
  simdjson::dom::object object;
  if (!value.get_object().get(object)) return read_object_form(object, shape, out);
  simdjson::dom::array array;
  if (!value.get_array().get(array)) return read_array_form(array, shape, out);
  return false;
}

constexpr RecordShape<Item, 11> kItemShape = {
    {{
        field<&Item::id>("id"),
        field<&Item::url>("url"),
        field<&Item::title>("title"),
        field<&Item::kind>("kind"),
        field<&Item::body>("body"),
        field<&Item::img>("img"),
        field<&Item::meta>("meta"),
        field<&Item::ts>("ts"),
        field<&Item::read>("read"),
        field<&Item::saved>("saved"),
        field<&Item::deleted>("deleted"),
    }},
    0b00010001111u,  // id, url, title, kind, ts
};

constexpr RecordShape<Room, 4> kRoomShape = {
    {{
        field<&Room::cid>("cid"),
        field<&Room::name>("name"),
        field<&Room::hidden>("hidden"),
        field<&Room::items>("items"),
    }},
    0b1011u,  // cid, name, items
};

constexpr RecordShape<Sub, 10> kSubShape = {
    {{
        field<&Sub::id>("id"),
        field<&Sub::site>("site"),
        field<&Sub::url>("url"),
        field<&Sub::name>("name"),
        field<&Sub::mode>("mode"),
        field<&Sub::keyword>("keyword"),
        field<&Sub::author>("author"),
        field<&Sub::min_comments>("min_comments"),
        field<&Sub::min_likes>("min_likes"),
        field<&Sub::min_views>("min_views"),
    }},
    0b111u,  // id, site, url
};

constexpr RecordShape<Db, 7> kDbShape = {
    {{
        field<&Db::rooms>("rooms"),
        field<&Db::mute>("mute"),
        field<&Db::os_toast>("os_toast"),
        field<&Db::onboarded>("onboarded"),
        field<&Db::notif_size>("notif_size"),
        field<&Db::channels>("channels"),
        field<&Db::subs>("subs"),
    }},
    0b1u,  // rooms
};

constexpr RecordShape<WinState, 4> kWinStateShape = {
    {{
        field<&WinState::x>("x"),
        field<&WinState::y>("y"),
        field<&WinState::w>("w"),
        field<&WinState::h>("h"),
    }},
    0b1111u,
};

// The members of a record in its table's order from its field `From` on,
// without braces.
template <const auto& Shape, std::size_t From = 0, class Record>
void write_members(std::string& out, const Record& record) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((out.append(Shape.fields[From + I].member_text(From + I == 0)),
      Shape.fields[From + I].write(out, record)),
     ...);
  }
  (std::make_index_sequence<Shape.fields.size() - From>());
}

template <const auto& Shape, class Record>
void write_object(std::string& out, const Record& record) {
  out.push_back('{');
  write_members<Shape>(out, record);
  out.push_back('}');
}

template <const auto& Shape, class Records>
void write_list(std::string& out, const Records& records) {
  out.push_back('[');
  bool first = true;
  for (const auto& record : records) {
    if (!first) out.push_back(',');
    first = false;
    write_object<Shape>(out, record);
  }
  out.push_back(']');
}

// The map key and the room's cid are written each from its own value.
template <class AfterRoom>
void write_room_map(std::string& out, const std::unordered_map<std::string, Room>& rooms,
                    AfterRoom after_room) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, room] : rooms) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, key);
    out.push_back(':');
    write_object<kRoomShape>(out, room);
    after_room();
  }
  out.push_back('}');
}

}  // namespace

void write_kind(std::string& out, Kind kind) {
  append_key(out, "kind", true);
  write_value(out, kind);
}

void write_item_members(std::string& out, const Item& item) {
  write_members<kItemShape>(out, item);
}

void write_item_list(std::string& out, std::span<const Item> items) {
  write_list<kItemShape>(out, items);
}

void write_sub_list(std::string& out, const std::vector<Sub>& subs) {
  write_list<kSubShape>(out, subs);
}

void write_db(std::string& out, const Db& db) {
  const std::size_t start = out.size();
  // A store changes by a few posts between saves: the last document's size
  // with some room spares both a walk over the records and a regrowth.
  const std::size_t previous = db.document_size.get();
  out.reserve(start + (previous ? previous + previous / 16 + 4096 : estimate_written_size(db)));
  write_object<kDbShape>(out, db);
  db.document_size.set(out.size() - start);
}

std::string write_db(const Db& db) {
  std::string out;
  write_db(out, db);
  return out;
}

void write_db(std::string& out, const Db& db, std::size_t part_size,
              const std::function<void(std::string&)>& flush) {
  // The rooms are nearly all of a store: they are the member written in
  // parts, then the rest as write_db writes it.
  static_assert(kDbShape.fields[0].key == "rooms");
  std::size_t written = 0;
  auto hand_over = [&] {
    written += out.size();
    flush(out);
  };
  out.push_back('{');
  out.append(kDbShape.fields[0].member_text(true));
  write_room_map(out, db.rooms, [&] {
    if (out.size() >= part_size) hand_over();
  });
  write_members<kDbShape, 1>(out, db);
  out.push_back('}');
  hand_over();
  db.document_size.set(written);
}

std::string write_win_state(const WinState& state) {
  std::string out;
  out.reserve(96);
  write_object<kWinStateShape>(out, state);
  return out;
}

namespace {

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Every document here has an object or an array at its root; anything else
// (a binary file, say) is refused before the parser allocates for it.
bool starts_like_record(std::string_view bytes) {
  for (char c : bytes) {
    if (!is_json_blank(c)) return c == '{' || c == '[';
  }
  return false;
}

// True when the digits of an integer token lie outside what the parser can
// hold (int64 for negatives, uint64 otherwise). Tokens with a leading zero
// are invalid JSON anyway and are left for the parser to refuse.
bool integer_exceeds_64_bits(std::string_view digits, bool negative) {
  if (digits.size() > 1 && digits[0] == '0') return false;
  const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  if (digits.size() != limit.size()) return digits.size() > limit.size();
  return digits > limit;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The parser refuses integers that don't fit in 64 bits although they are
// valid JSON (an x of 1e30 written out in digits, or such a value under an
// unknown key). Giving each of them a ".0" turns it into a floating-point
// token with the same value, which a double field accepts and an integer
// field still refuses. Returns nothing when no token needed it.
std::optional<std::string> widen_oversized_integers(std::string_view in) {
  std::string out;
  bool changed = false;
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const char c = in[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < n && in[j] != '"') j += in[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, n);
      out.append(in.substr(i, j - i));
      i = j;
    } else if (c == '-' || is_digit(c)) {
      const bool negative = c == '-';
      std::size_t j = negative ? i + 1 : i;
      const std::size_t digits_start = j;
      while (j < n && is_digit(in[j])) ++j;
      const std::string_view digits = in.substr(digits_start, j - digits_start);
      std::size_t end = j;  // fraction, exponent (or junk the parser refuses)
      while (end < n && (is_digit(in[end]) || in[end] == '.' || in[end] == 'e' || in[end] == 'E' ||
                         in[end] == '+' || in[end] == '-')) {
        ++end;
      }
      out.append(in.substr(i, end - i));
      if (end == j && integer_exceeds_64_bits(digits, negative)) {
        out.append(".0");
        changed = true;
      }
      i = end;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

// Parses one whole document and hands its root to `read_root`. The parser
// itself refuses malformed JSON, invalid UTF-8, unpaired surrogate escapes,
// nesting deeper than 1024 and any text after the root value.
// `padded` says that at least SIMDJSON_PADDING readable bytes follow the
// input, so the parser may read it in place.
template <class Record, class ReadRoot>
std::optional<Record> read_document(std::string_view bytes, bool padded, ReadRoot read_root) {
  if (!starts_like_record(bytes)) return std::nullopt;
  // The parser checks UTF-8 as it indexes. Input it has to copy first is
  // checked before, so that binary garbage is refused at memory speed.
  if (!padded && !simdjson::validate_utf8(bytes.data(), bytes.size())) return std::nullopt;
  simdjson::dom::parser parser;
  element root;
  auto error = parser.parse(bytes.data(), bytes.size(), !padded).get(root);
  if (error == simdjson::NUMBER_ERROR) {
    if (auto widened = widen_oversized_integers(bytes)) {
      error = parser.parse(widened->data(), widened->size()).get(root);
    }
  }
  if (error) return std::nullopt;
  Record record{};
  if (!read_root(root, record)) return std::nullopt;
  return record;
}

}  // namespace

bool read_kind(const element& value, Kind& out) {
  std::string_view name;
  if (!value.get_string().get(name)) {
    auto kind = kind_from_name(name);
    if (!kind) return false;
    out = *kind;
    return true;
  }
  // The tagged form {"Board":null}: exactly one member, value null.
  simdjson::dom::object object;
  if (value.get_object().get(object) || object.size() != 1) return false;
  for (auto member : object) {
    auto kind = kind_from_name(member.key);
    if (!kind || !member.value.is_null()) return false;
    out = *kind;
  }
  return true;
}

bool read_item_list(const element& value, ItemList& out) {
  simdjson::dom::array array;
  if (value.get_array().get(array)) return false;
  out.clear();
  out.reserve(reserve_hint(array.size()));
  for (element entry : array) {
    if (!read_record(entry, kItemShape, out.emplace_back())) return false;
  }
  return true;
}

bool read_sub_list(const element& value, std::vector<Sub>& out) {
  simdjson::dom::array array;
  if (value.get_array().get(array)) return false;
  out.clear();
  out.reserve(reserve_hint(array.size()));
  for (element entry : array) {
    if (!read_record(entry, kSubShape, out.emplace_back())) return false;
  }
  return true;
}

bool read_room_map(const element& value, std::unordered_map<std::string, Room>& out) {
  simdjson::dom::object object;
  if (value.get_object().get(object)) return false;
  out.clear();
  out.reserve(reserve_hint(object.size()));
  for (auto member : object) {
    Room room;
    if (!read_record(member.value, kRoomShape, room)) return false;
    // A key given twice: the later room replaces the earlier one.
    out.insert_or_assign(std::string(member.key), std::move(room));
  }
  return true;
}

namespace {

bool read_db_root(const element& root, Db& db) { return read_record(root, kDbShape, db); }

}  // namespace

std::optional<Db> read_db(std::string_view bytes) {
  auto db = read_document<Db>(bytes, false, read_db_root);
  if (db) db->document_size.set(bytes.size());
  return db;
}

std::optional<Db> read_db(const std::string& bytes) {
  const bool padded = bytes.capacity() - bytes.size() >= simdjson::SIMDJSON_PADDING;
  auto db = read_document<Db>(bytes, padded, read_db_root);
  if (db) db->document_size.set(bytes.size());
  return db;
}

std::optional<WinState> read_win_state(std::string_view bytes) {
  return read_document<WinState>(bytes, false, [](const element& root, WinState& state) {
    return read_record(root, kWinStateShape, state);
  });
}

std::optional<std::vector<Sub>> read_sub_list_json(std::string_view json_text) {
  return read_document<std::vector<Sub>>(
      json_text, false,
      [](const element& root, std::vector<Sub>& subs) { return read_sub_list(root, subs); });
}

std::optional<Sub> read_sub_json(std::string_view json_text) {
  return read_document<Sub>(json_text, false, [](const element& root, Sub& sub) {
    return read_record(root, kSubShape, sub);
  });
}

// ============================================================================
// Small helpers
// ============================================================================

std::optional<Sub> find_sub(std::vector<Sub> subs, std::string_view id) {
  for (Sub& sub : subs) {
    if (sub.id == id) return std::move(sub);
  }
  return std::nullopt;
}

Item clone_item(const Item& item) { return item; }

}  // namespace pallimo
