#include "store/records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include <simdjson.h>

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

ItemList::iterator ItemList::erase(const_iterator first, const_iterator last) {
  if (first == last || first != cbegin()) return slots_.erase(first, last);
  const auto from = static_cast<size_type>(first - slots_.cbegin());
  const auto to = static_cast<size_type>(last - slots_.cbegin());
  // Cleared rather than destroyed, so the post's texts go now; the slot
  // itself goes at the next compaction.
  for (size_type i = from; i < to; ++i) slots_[i] = Item();
  head_ = to;
  if (head_ == slots_.size()) {
    clear();
  } else if (head_ * 4 > size()) {
    slots_.erase(slots_.begin(), slots_.begin() + static_cast<difference_type>(head_));
    head_ = 0;
  }
  return begin();
}

// ============================================================================
// Writer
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


void write_kind(std::string& out, Kind kind) {
  out.append("\"kind\":\"");
  out.append(kind_name(kind));
  out.push_back('"');
}

void write_item_members(std::string& out, const Item& item) {
  append_key(out, "id", true);
  append_json_string(out, item.id);
  append_key(out, "url");
  append_json_string(out, item.url);
  append_key(out, "title");
  append_json_string(out, item.title);
  out.push_back(',');
  write_kind(out, item.kind);
  append_key(out, "body");
  append_json_string(out, item.body);
  append_key(out, "img");
  append_json_string(out, item.img);
  append_key(out, "meta");
  append_json_string(out, item.meta);
  append_key(out, "ts");
  append_json_int(out, item.ts);
  append_key(out, "read");
  append_bool(out, item.read);
  append_key(out, "saved");
  append_bool(out, item.saved);
  append_key(out, "deleted");
  append_bool(out, item.deleted);
}

void write_item(std::string& out, const Item& item) {
  out.push_back('{');
  write_item_members(out, item);
  out.push_back('}');
}

void write_item_list(std::string& out, std::span<const Item> items) {
  out.push_back('[');
  bool first = true;
  for (const Item& item : items) {
    if (!first) out.push_back(',');
    first = false;
    write_item(out, item);
  }
  out.push_back(']');
}

void write_sub(std::string& out, const Sub& sub) {
  append_key(out.append("{"), "id", true);
  append_json_string(out, sub.id);
  append_key(out, "site");
  append_json_string(out, sub.site);
  append_key(out, "url");
  append_json_string(out, sub.url);
  append_key(out, "name");
  append_json_string(out, sub.name);
  append_key(out, "mode");
  append_json_string(out, sub.mode);
  append_key(out, "keyword");
  append_json_string(out, sub.keyword);
  append_key(out, "author");
  append_json_string(out, sub.author);
  append_key(out, "min_comments");
  append_json_int(out, sub.min_comments);
  append_key(out, "min_likes");
  append_json_int(out, sub.min_likes);
  append_key(out, "min_views");
  append_json_int(out, sub.min_views);
  out.push_back('}');
}

void write_sub_list(std::string& out, const std::vector<Sub>& subs) {
  out.push_back('[');
  bool first = true;
  for (const Sub& sub : subs) {
    if (!first) out.push_back(',');
    first = false;
    write_sub(out, sub);
  }
  out.push_back(']');
}

void write_room(std::string& out, const Room& room) {
  append_key(out.append("{"), "cid", true);
  append_json_string(out, room.cid);
  append_key(out, "name");
  append_json_string(out, room.name);
  append_key(out, "hidden");
  append_bool(out, room.hidden);
  append_key(out, "items");
  write_item_list(out, room.items);
  out.push_back('}');
}

void write_db(std::string& out, const Db& db) {
  const std::size_t start = out.size();
  // A store changes by a few posts between saves: the last document's size
  // with some room spares both a walk over the records and a regrowth.
  const std::size_t previous = db.document_size.get();
  out.reserve(start + (previous ? previous + previous / 16 + 4096 : estimate_written_size(db)));
  append_key(out.append("{"), "rooms", true);
  out.push_back('{');
  bool first = true;
  for (const auto& [key, room] : db.rooms) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, key);
    out.push_back(':');
    write_room(out, room);
  }
  out.push_back('}');
  append_key(out, "mute");
  append_bool(out, db.mute);
  append_key(out, "os_toast");
  append_bool(out, db.os_toast);
  append_key(out, "onboarded");
  append_bool(out, db.onboarded);
  append_key(out, "notif_size");
  append_json_string(out, db.notif_size);
  append_key(out, "channels");
  append_string_list(out, db.channels);
  append_key(out, "subs");
  write_sub_list(out, db.subs);
  out.push_back('}');
  db.document_size.set(out.size() - start);
}

std::string write_db(const Db& db) {
  std::string out;
  write_db(out, db);
  return out;
}

std::string write_win_state(const WinState& state) {
  std::string out;
  out.reserve(96);
  append_key(out.append("{"), "x", true);
  append_double(out, state.x);
  append_key(out, "y");
  append_double(out, state.y);
  append_key(out, "w");
  append_double(out, state.w);
  append_key(out, "h");
  append_double(out, state.h);
  out.push_back('}');
  return out;
}

// ============================================================================
// Reader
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

// One field of a record: its JSON key and how to read its value.
template <class Record>
struct Field {
  std::string_view key;
  bool (*read)(const element&, Record&);
};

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
        {"id", [](const element& v, Item& r) { return read_text(v, r.id); }},
        {"url", [](const element& v, Item& r) { return read_text(v, r.url); }},
        {"title", [](const element& v, Item& r) { return read_text(v, r.title); }},
        {"kind", [](const element& v, Item& r) { return read_kind(v, r.kind); }},
        {"body", [](const element& v, Item& r) { return read_text(v, r.body); }},
        {"img", [](const element& v, Item& r) { return read_text(v, r.img); }},
        {"meta", [](const element& v, Item& r) { return read_text(v, r.meta); }},
        {"ts", [](const element& v, Item& r) { return read_int64(v, r.ts); }},
        {"read", [](const element& v, Item& r) { return read_flag(v, r.read); }},
        {"saved", [](const element& v, Item& r) { return read_flag(v, r.saved); }},
        {"deleted", [](const element& v, Item& r) { return read_flag(v, r.deleted); }},
    }},
    0b00010001111u,  // id, url, title, kind, ts
};

constexpr RecordShape<Room, 4> kRoomShape = {
    {{
        {"cid", [](const element& v, Room& r) { return read_text(v, r.cid); }},
        {"name", [](const element& v, Room& r) { return read_text(v, r.name); }},
        {"hidden", [](const element& v, Room& r) { return read_flag(v, r.hidden); }},
        {"items", [](const element& v, Room& r) { return read_item_list(v, r.items); }},
    }},
    0b1011u,  // cid, name, items
};

constexpr RecordShape<Sub, 10> kSubShape = {
    {{
        {"id", [](const element& v, Sub& r) { return read_text(v, r.id); }},
        {"site", [](const element& v, Sub& r) { return read_text(v, r.site); }},
        {"url", [](const element& v, Sub& r) { return read_text(v, r.url); }},
        {"name", [](const element& v, Sub& r) { return read_text(v, r.name); }},
        {"mode", [](const element& v, Sub& r) { return read_text(v, r.mode); }},
        {"keyword", [](const element& v, Sub& r) { return read_text(v, r.keyword); }},
        {"author", [](const element& v, Sub& r) { return read_text(v, r.author); }},
        {"min_comments", [](const element& v, Sub& r) { return read_int64(v, r.min_comments); }},
        {"min_likes", [](const element& v, Sub& r) { return read_int64(v, r.min_likes); }},
        {"min_views", [](const element& v, Sub& r) { return read_int64(v, r.min_views); }},
    }},
    0b111u,  // id, site, url
};

constexpr RecordShape<Db, 7> kDbShape = {
    {{
        {"rooms", [](const element& v, Db& r) { return read_room_map(v, r.rooms); }},
        {"mute", [](const element& v, Db& r) { return read_flag(v, r.mute); }},
        {"os_toast", [](const element& v, Db& r) { return read_flag(v, r.os_toast); }},
        {"onboarded", [](const element& v, Db& r) { return read_flag(v, r.onboarded); }},
        {"notif_size", [](const element& v, Db& r) { return read_text(v, r.notif_size); }},
        {"channels", [](const element& v, Db& r) { return read_text_list(v, r.channels); }},
        {"subs", [](const element& v, Db& r) { return read_sub_list(v, r.subs); }},
    }},
    0b1u,  // rooms
};

constexpr RecordShape<WinState, 4> kWinStateShape = {
    {{
        {"x", [](const element& v, WinState& r) { return read_double(v, r.x); }},
        {"y", [](const element& v, WinState& r) { return read_double(v, r.y); }},
        {"w", [](const element& v, WinState& r) { return read_double(v, r.w); }},
        {"h", [](const element& v, WinState& r) { return read_double(v, r.h); }},
    }},
    0b1111u,
};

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
  // The parser checks UTF-8 too, but only after copying the input and
  // indexing it; this pass refuses binary garbage at memory speed.
  if (!simdjson::validate_utf8(bytes.data(), bytes.size())) return std::nullopt;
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
  return read_document<std::vector<Sub>>(json_text, false, [](const element& root, std::vector<Sub>& subs) {
    return read_sub_list(root, subs);
  });
}

std::optional<Sub> read_sub_json(std::string_view json_text) {
  return read_document<Sub>(json_text, false,
                            [](const element& root, Sub& sub) { return read_record(root, kSubShape, sub); });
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
