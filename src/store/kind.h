// How a post was found, and the two ways it is spelled: the JSON form's
// variant name and the label a room summary shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pallimo {

// Stored in one byte; the JSON form is the variant name.
enum class Kind : std::uint8_t { Board = 0, Keyword = 1, Member = 2, Mine = 3, Blog = 4, Etc = 5 };

// "Board", "Keyword", ... exactly as the JSON form spells them.
std::string_view kind_name(Kind kind);
// "게시판", "키워드", ...: the text of a room summary's kind.
std::string_view kind_label(Kind kind);
// Exact, case-sensitive match of the six variant names.
std::optional<Kind> kind_from_name(std::string_view name);

}  // namespace pallimo
