#include "store/record_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "store/record_fields.h"

namespace pallimo {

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

// An array, each entry read by `read_entry` into a new last element of `out`.
template <class List, class ReadEntry>
bool read_list(const element& value, List& out, ReadEntry read_entry) {
  simdjson::dom::array array;
  if (value.get_array().get(array)) return false;
  out.clear();
  out.reserve(reserve_hint(array.size()));
  for (element entry : array) {
    if (!read_entry(entry, out.emplace_back())) return false;
  }
  return true;
}

bool read_text_list(const element& value, std::vector<std::string>& out) {
  return read_list(value, out, read_text);
}

// The value of each field type.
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

// A record's fields as the reader looks them up: keys, and for each the
// reader of its value into the record.
template <class Record>
using FieldReader = bool (*)(const element&, Record&);

template <auto Member, class Record>
bool read_member(const element& value, Record& record) {
  return read_value(value, record.*Member);
}

template <class Record, std::size_t N>
struct ReadTable {
  std::array<std::string_view, N> keys{};
  std::array<FieldReader<Record>, N> read{};
  std::uint32_t required = 0;
  std::size_t shortest_array = 0;
};

template <class Record, const auto& Shape>
constexpr auto make_read_table() {
  ReadTable<Record, std::remove_cvref_t<decltype(Shape)>::size> table;
  std::size_t i = 0;
  record_fields::for_each_field(Shape, [&](auto field) {
    table.keys[i] = field.key;
    table.read[i] = &read_member<decltype(field)::member, Record>;
    ++i;
  });
  table.required = Shape.required;
  table.shortest_array = Shape.shortest_array();
  return table;
}

constexpr auto kItemTable = make_read_table<Item, record_fields::kItem>();
constexpr auto kRoomTable = make_read_table<Room, record_fields::kRoom>();
constexpr auto kSubTable = make_read_table<Sub, record_fields::kSub>();
constexpr auto kDbTable = make_read_table<Db, record_fields::kDb>();
constexpr auto kWinStateTable = make_read_table<WinState, record_fields::kWinState>();

// Members usually come in declaration order, so the field after the last
// match is tried first; the scan covers the rest otherwise.
template <class Record, std::size_t N>
int field_index(const ReadTable<Record, N>& shape, std::string_view key, std::size_t hint) {
  for (std::size_t step = 0; step < N; ++step) {
    std::size_t i = (hint + step) % N;
    if (shape.keys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

template <class Record, std::size_t N>
bool read_object_form(const simdjson::dom::object& object, const ReadTable<Record, N>& shape,
                      Record& out) {
  std::uint32_t seen = 0;
  std::size_t hint = 0;
  for (auto member : object) {
    int index = field_index(shape, member.key, hint);
    if (index < 0) continue;  // unknown keys are skipped; the parser has checked their values
    const std::uint32_t bit = 1u << index;
    if (seen & bit) return false;
    seen |= bit;
    if (!shape.read[index](member.value, out)) return false;
    hint = static_cast<std::size_t>(index) + 1;
  }
  return (seen & shape.required) == shape.required;
}

template <class Record, std::size_t N>
bool read_array_form(const simdjson::dom::array& array, const ReadTable<Record, N>& shape,
                     Record& out) {
  std::size_t index = 0;
  for (element value : array) {
    if (index >= N) return false;
    if (!shape.read[index](value, out)) return false;
    ++index;
  }
  return index >= shape.shortest_array;
}

// `out` must hold the record's defaults on entry.
template <class Record, std::size_t N>
bool read_record(const element& value, const ReadTable<Record, N>& shape, Record& out) {
  simdjson::dom::object object;
  if (!value.get_object().get(object)) return read_object_form(object, shape, out);
  simdjson::dom::array array;
  if (!value.get_array().get(array)) return read_array_form(array, shape, out);
  return false;
}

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

// Parses one whole document. The parser itself refuses malformed JSON,
// invalid UTF-8, unpaired surrogate escapes, nesting deeper than 1024 and
// any text after the root value. `padded` says that at least
// SIMDJSON_PADDING readable bytes follow the input, so the parser may read
// it in place.
Result<element> parse_document(simdjson::dom::parser& parser, std::string_view bytes, bool padded) {
  if (!starts_like_record(bytes)) return Error("it does not begin with '{' or '['");
  // The parser checks UTF-8 as it indexes. Input it has to copy first is
  // checked before, so that binary garbage is refused at memory speed.
  constexpr const char* kNotUtf8 = "it is not valid UTF-8";
  if (!padded && !simdjson::validate_utf8(bytes.data(), bytes.size())) return Error(kNotUtf8);
  element root;
  auto error = parser.parse(bytes.data(), bytes.size(), !padded).get(root);
  if (error == simdjson::NUMBER_ERROR) {
    if (auto widened = widen_oversized_integers(bytes)) {
      error = parser.parse(widened->data(), widened->size()).get(root);
    }
  }
  if (error == simdjson::UTF8_ERROR) return Error(kNotUtf8);
  if (error) return Error(std::string("invalid JSON: ") + simdjson::error_message(error));
  return root;
}

// The reason a document that parsed is still refused.
constexpr const char* kWrongShape =
    "a record is missing a required field or has one of the wrong type";

template <class Record, class ReadRoot>
Result<Record> read_document(std::string_view bytes, bool padded, ReadRoot read_root) {
  simdjson::dom::parser parser;
  auto root = parse_document(parser, bytes, padded);
  if (!root.ok()) return root.error();
  Record record{};
  if (!read_root(*root, record)) return Error(kWrongShape);
  return record;
}

template <class Record>
std::optional<Record> or_nothing(Result<Record> read) {
  if (!read.ok()) return std::nullopt;
  return std::move(*read);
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
  if (!read_list(value, out, [](const element& entry, Item& item) {
        return read_record(entry, kItemTable, item);
      })) {
    return false;
  }
  out.index_ids();
  return true;
}

bool read_sub_list(const element& value, std::vector<Sub>& out) {
  return read_list(value, out, read_sub);
}

bool read_room_map(const element& value, std::unordered_map<std::string, Room>& out) {
  simdjson::dom::object object;
  if (value.get_object().get(object)) return false;
  out.clear();
  out.reserve(reserve_hint(object.size()));
  for (auto member : object) {
    Room room;
    if (!read_record(member.value, kRoomTable, room)) return false;
    // A key given twice: the later room replaces the earlier one.
    out.insert_or_assign(std::string(member.key), std::move(room));
  }
  return true;
}

namespace {

bool read_db_root(const element& root, Db& db) { return read_record(root, kDbTable, db); }

}  // namespace

Result<simdjson::dom::element> parse_json(simdjson::dom::parser& parser, std::string_view text) {
  return parse_document(parser, text, false);
}

Result<Db> read_db(std::string_view bytes) {
  auto db = read_document<Db>(bytes, false, read_db_root);
  if (db.ok()) db->document_size.set(bytes.size());
  return db;
}

Result<Db> read_db(const std::string& bytes) {
  const bool padded = bytes.capacity() - bytes.size() >= simdjson::SIMDJSON_PADDING;
  auto db = read_document<Db>(bytes, padded, read_db_root);
  if (db.ok()) db->document_size.set(bytes.size());
  return db;
}

std::optional<WinState> read_win_state(std::string_view bytes) {
  return or_nothing(read_document<WinState>(bytes, false, [](const element& root, WinState& state) {
    return read_record(root, kWinStateTable, state);
  }));
}

bool read_sub(const element& value, Sub& out) { return read_record(value, kSubTable, out); }

}  // namespace pallimo
