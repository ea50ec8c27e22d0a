#include "store/record_writer.h"

#include <array>
#include <utility>

#include "store/record_fields.h"
#include "util/json_writer.h"

namespace pallimo {

namespace {

using record_fields::kDb;
using record_fields::kItem;
using record_fields::kRoom;
using record_fields::kSub;
using record_fields::kWinState;

// `,"key":` as the writer puts it before a value, made once for every field
// so that a member costs one append.
struct MemberText {
  std::array<char, 24> bytes{};
  std::size_t size = 0;

  // The first member of an object has no comma.
  std::string_view text(bool first) const {
    return std::string_view(bytes.data(), size).substr(first ? 1 : 0);
  }
};

constexpr MemberText member_text(std::string_view key) {
  MemberText made;
  for (char c : std::string_view(",\"")) made.bytes[made.size++] = c;
  for (char c : key) made.bytes[made.size++] = c;  // field names are short
  for (char c : std::string_view("\":")) made.bytes[made.size++] = c;
  return made;
}

template <const auto& Shape, std::size_t I>
inline constexpr MemberText kMember = member_text(std::get<I>(Shape.fields).key);

template <class AfterRoom>
void write_room_map(std::string& out, const std::unordered_map<std::string, Room>& rooms,
                    AfterRoom after_room);

void write_value(std::string& out, const std::string& text) { append_json_string(out, text); }
void write_value(std::string& out, bool flag) { append_json_bool(out, flag); }
void write_value(std::string& out, std::int64_t number) { append_json_int(out, number); }
void write_value(std::string& out, double number) { append_json_double(out, number); }
void write_value(std::string& out, Kind kind) {
  out.push_back('"');
  out.append(kind_name(kind));
  out.push_back('"');
}
void write_value(std::string& out, const ItemList& items) { write_item_list(out, items); }
void write_value(std::string& out, const std::vector<Sub>& subs) { write_sub_list(out, subs); }
void write_value(std::string& out, const std::vector<std::string>& texts) {
  out.push_back('[');
  bool first = true;
  for (const std::string& text : texts) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, text);
  }
  out.push_back(']');
}
void write_value(std::string& out, const std::unordered_map<std::string, Room>& rooms) {
  write_room_map(out, rooms, [] {});
}

// The members of a record in its table's order from its field `From` on,
// without braces.
template <const auto& Shape, std::size_t From = 0, class Record>
void write_members(std::string& out, const Record& record) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((out.append(kMember<Shape, From + I>.text(From + I == 0)),
      write_value(out, record.*(std::get<From + I>(Shape.fields).member))),
     ...);
  }
  (std::make_index_sequence<std::remove_cvref_t<decltype(Shape)>::size - From>());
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
    write_object<kRoom>(out, room);
    after_room();
  }
  out.push_back('}');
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

void write_item_members(std::string& out, const Item& item) { write_members<kItem>(out, item); }

void write_item_list(std::string& out, std::span<const Item> items) {
  write_list<kItem>(out, items);
}

void write_sub_list(std::string& out, const std::vector<Sub>& subs) { write_list<kSub>(out, subs); }

void write_db(std::string& out, const Db& db) {
  const std::size_t start = out.size();
  // A store changes by a few posts between saves: the last document's size
  // with some room spares both a walk over the records and a regrowth.
  const std::size_t previous = db.document_size.get();
  out.reserve(start + (previous ? previous + previous / 16 + 4096 : estimate_written_size(db)));
  write_object<kDb>(out, db);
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
  static_assert(std::get<0>(kDb.fields).key == "rooms");
  std::size_t written = 0;
  auto hand_over = [&] {
    written += out.size();
    flush(out);
  };
  out.push_back('{');
  out.append(kMember<kDb, 0>.text(true));
  write_room_map(out, db.rooms, [&] {
    if (out.size() >= part_size) hand_over();
  });
  write_members<kDb, 1>(out, db);
  out.push_back('}');
  hand_over();
  db.document_size.set(written);
}

std::string write_win_state(const WinState& state) {
  std::string out;
  out.reserve(96);
  write_object<kWinState>(out, state);
  return out;
}

}  // namespace pallimo
