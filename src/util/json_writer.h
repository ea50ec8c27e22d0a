// Compact JSON text: the string escaping the feed store writes (valid UTF-8
// copied as it is, a malformed byte as U+FFFD), and a small writer for the
// JSON that the program hands its pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pallimo {

// The values as the program spells them, for JsonWriter and for the feed
// store's record writer alike.
void append_json_string(std::string& out, std::string_view text);
void append_json_int(std::string& out, std::int64_t value);
void append_json_bool(std::string& out, bool value);
// Shortest round-trip digits; a whole number keeps ".0" so it reads as a
// floating-point value ("520.0").
void append_json_double(std::string& out, double value);

// Objects, arrays, keys and values in the order they are given; commas are
// its own business.
//   JsonWriter w;
//   w.begin_object().key("id").number(1).key("name").string("x").end_object();
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& number(std::int64_t value);
  JsonWriter& number(std::uint64_t value);
  JsonWriter& number(std::uint32_t value) { return number(static_cast<std::uint64_t>(value)); }
  JsonWriter& number(int value) { return number(static_cast<std::int64_t>(value)); }
  JsonWriter& boolean(bool value);
  // A value written already as JSON.
  JsonWriter& raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void value_start();
  std::string out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace pallimo
