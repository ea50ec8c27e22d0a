/*
 * Checks that find_sub returns the first sub whose id matches exactly, case included, and returns
 * nothing for a prefix, a case-different id or an empty list.
 */
#include "store/record_types.h"

#include <gtest/gtest.h>

#include <string>

#include "support/posts.h"

namespace pallimo {
namespace {

using testing::board_sub;

TEST(RecordTypes, FindSubGivesTheFirstExactMatch) {
  std::vector<Sub> subs = {board_sub("b1", "a", "first"), board_sub("B2", "a", "upper"),
                           board_sub("b1", "a", "second")};
  EXPECT_EQ(find_sub(subs, "b1")->url, "first");
  EXPECT_FALSE(find_sub(subs, "b2"));
  EXPECT_FALSE(find_sub(subs, "b"));
  EXPECT_FALSE(find_sub({}, "b1"));
}

}  // namespace
}  // namespace pallimo
