// The records' JSON form, read: feed_store.json (Db), window.json
// (WinState) and the commands' arguments. Strict: any error fails the whole
// document, so a damaged file never yields a half-read store. Each record
// takes the object form (keys as record_fields.h names them) or the array
// form (the fields in order).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/record_types.h"
#include "util/error.h"

// The element-level readers take simdjson DOM values; a declaration keeps
// the (very large) simdjson header out of every file that needs the records.
namespace simdjson::dom {
class element;
class parser;
}  // namespace simdjson::dom

namespace pallimo {

// Whole documents: exactly one value with optional blanks around it. A
// failure says why the document was refused.
Result<Db> read_db(std::string_view bytes);
// The same; when the string has 64 bytes of spare capacity (read_whole_file
// leaves them) the parser works in place instead of copying the input.
Result<Db> read_db(const std::string& bytes);
inline Result<Db> read_db(const char* bytes) { return read_db(std::string_view(bytes)); }
std::optional<WinState> read_win_state(std::string_view bytes);

// Parses a JSON object or array with the documents' rules into `parser`,
// which holds the values for as long as it lives and parses nothing else.
Result<simdjson::dom::element> parse_json(simdjson::dom::parser& parser, std::string_view text);

// Element-level readers. Each returns false on any error; `out` is then
// unspecified.
bool read_room_map(const simdjson::dom::element& value, std::unordered_map<std::string, Room>& out);
bool read_item_list(const simdjson::dom::element& value, ItemList& out);
// An array of subscriptions, with the rules of Db.subs.
bool read_sub_list(const simdjson::dom::element& value, std::vector<Sub>& out);
bool read_sub(const simdjson::dom::element& value, Sub& out);
bool read_kind(const simdjson::dom::element& value, Kind& out);

}  // namespace pallimo
