/*
 * Checks each Kind's display label, and that its name round-trips through kind_from_name.
 */
#include "store/kind.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace pallimo {
namespace {

TEST(Kind, NamesAndLabels) {
  const std::pair<Kind, std::string_view> labels[] = {
      {Kind::Board, "게시판"}, {Kind::Keyword, "키워드"}, {Kind::Member, "멤버"},
      {Kind::Mine, "내 활동"}, {Kind::Blog, "이웃새글"},  {Kind::Etc, "새 글"},
  };
  for (auto [kind, label] : labels) {
    EXPECT_EQ(kind_label(kind), label);
    EXPECT_EQ(kind_from_name(kind_name(kind)), kind);
  }
  // Matching is exact: a differently cased, padded or empty name gives no kind.
  EXPECT_FALSE(kind_from_name("board"));
  EXPECT_FALSE(kind_from_name("Board "));
  EXPECT_FALSE(kind_from_name(""));
}

}  // namespace
}  // namespace pallimo
