// The JSON fields of each record: its key and the record member that holds
// it, in the order the writer puts them and the array form lists them, and
// which of them a document must have. The reader and the writer both walk
// these tables, so a field is named once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>

#include "store/record_types.h"

namespace pallimo::record_fields {

// The record member `Member` under the JSON key `key`.
template <auto Member>
struct Field {
  static constexpr auto member = Member;
  std::string_view key;
};

template <auto Member>
constexpr Field<Member> field(std::string_view key) {
  return {key};
}

// A record's fields in declaration order; bit i of `required` marks field i.
// The array form may stop after the last required field.
template <class... Fields>
struct Shape {
  std::tuple<Fields...> fields;
  std::uint32_t required;

  static constexpr std::size_t size = sizeof...(Fields);

  constexpr std::size_t shortest_array() const {
    std::size_t length = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (required & (1u << i)) length = i + 1;
    }
    return length;
  }
};

template <class... Fields>
constexpr Shape<Fields...> shape(std::uint32_t required, Fields... fields) {
  return {{fields...}, required};
}

// Calls `visit(field)` for every field from `From` on, in order.
template <std::size_t From = 0, class S, class Visit>
constexpr void for_each_field(const S& shape, Visit&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::get<From + I>(shape.fields)), ...);
  }
  (std::make_index_sequence<S::size - From>());
}

inline constexpr auto kItem =
    shape(0b00010001111u,  // id, url, title, kind, ts
          field<&Item::id>("id"), field<&Item::url>("url"), field<&Item::title>("title"),
          field<&Item::kind>("kind"), field<&Item::body>("body"), field<&Item::img>("img"),
          field<&Item::meta>("meta"), field<&Item::ts>("ts"), field<&Item::read>("read"),
          field<&Item::saved>("saved"), field<&Item::deleted>("deleted"));

inline constexpr auto kRoom = shape(0b1011u,  // cid, name, items
                                    field<&Room::cid>("cid"), field<&Room::name>("name"),
                                    field<&Room::hidden>("hidden"), field<&Room::items>("items"));

inline constexpr auto kSub =
    shape(0b111u,  // id, site, url
          field<&Sub::id>("id"), field<&Sub::site>("site"), field<&Sub::url>("url"),
          field<&Sub::name>("name"), field<&Sub::mode>("mode"), field<&Sub::keyword>("keyword"),
          field<&Sub::author>("author"), field<&Sub::min_comments>("min_comments"),
          field<&Sub::min_likes>("min_likes"), field<&Sub::min_views>("min_views"));

inline constexpr auto kDb =
    shape(0b1u,  // rooms
          field<&Db::rooms>("rooms"), field<&Db::mute>("mute"), field<&Db::os_toast>("os_toast"),
          field<&Db::onboarded>("onboarded"), field<&Db::notif_size>("notif_size"),
          field<&Db::channels>("channels"), field<&Db::subs>("subs"));

inline constexpr auto kWinState = shape(0b1111u, field<&WinState::x>("x"), field<&WinState::y>("y"),
                                        field<&WinState::w>("w"), field<&WinState::h>("h"));

}  // namespace pallimo::record_fields
