#include "store/kind.h"

#include <array>
#include <cstddef>

namespace pallimo {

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

}  // namespace pallimo
