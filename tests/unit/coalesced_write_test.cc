/*
 * Tests CoalescedWrite, which keeps only the latest content staged for a file and writes it when
 * flushed. stage returns true only for the first change since the last flush, so a caller starts
 * one flush per burst of changes while later changes replace the kept content. A flush with
 * nothing kept writes nothing, and a failed write drops its content instead of keeping it for a
 * retry.
 */
#include "util/coalesced_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "util/atomic_file.h"

namespace pallimo {
namespace {

using testing::TempDir;

std::string content(const std::filesystem::path& p) {
  return read_whole_file(p).value_or("<none>");
}

TEST(CoalescedWrite, ABurstOfChangesIsOneWriteOfTheLast) {
  TempDir dir;
  const auto file = dir.path() / "window.json";
  CoalescedWrite w;
  EXPECT_TRUE(w.stage(file, "1")) << "the first change asks for a write";
  EXPECT_FALSE(w.stage(file, "2")) << "the next ones ride on it";
  EXPECT_FALSE(w.stage(file, "3"));
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written before the flush";
  w.flush();
  EXPECT_EQ(content(file), "3");
  w.flush();
  EXPECT_EQ(content(file), "3") << "a flush with nothing kept writes nothing";
  // Removing the file shows that an empty flush truly writes nothing, rather than rewriting the
  // same content.
  std::filesystem::remove(file);
  w.flush();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(w.stage(file, "4")) << "after a flush a change asks for a write again";
  w.flush();
  EXPECT_EQ(content(file), "4");
}

// The program's way: each change that asks for a write starts one flush
// on a thread of its own, while the changes go on. Whatever the timing,
// the file ends with the last change.
TEST(CoalescedWrite, TheLastChangeIsAlwaysWrittenWhileFlushesRun) {
  TempDir dir;
  const auto file = dir.path() / "window.json";
  CoalescedWrite w;
  std::vector<std::thread> flushes;
  for (int i = 1; i <= 300; ++i) {
    // Only stages that return true spawn a flush thread, and later stages keep running while those
    // flushes run. The final content must still be "300" whatever the interleaving, so no staged
    // change may be lost between a flush and the next stage.
    if (w.stage(file, std::to_string(i))) flushes.emplace_back([&w] { w.flush(); });
  }
  for (auto& t : flushes) t.join();
  EXPECT_EQ(content(file), "300") << flushes.size() << " flushes";
}

TEST(CoalescedWrite, AFailedWriteIsDroppedAndTheNextChangeWritesAgain) {
  TempDir dir;
  const auto file = dir.path() / "missing" / "window.json";
  CoalescedWrite w;
  ASSERT_TRUE(w.stage(file, "lost"));
  w.flush();  // no folder: the write fails, quietly
  EXPECT_FALSE(std::filesystem::exists(file));
  std::filesystem::create_directories(file.parent_path());
  // The failed content was dropped, so even now that the folder exists there is nothing to write.
  w.flush();
  EXPECT_FALSE(std::filesystem::exists(file)) << "the failed content is not kept for later";
  EXPECT_TRUE(w.stage(file, "next")) << "the next change asks for its own write";
  w.flush();
  EXPECT_EQ(content(file), "next");
  // Only the target remains: neither the failed write nor the successful one left a temporary
  // file.
  EXPECT_EQ(testing::entry_names(file.parent_path()),
            std::vector<std::filesystem::path>{"window.json"})
      << "no temporary file is left by the failure or the write";
}

}  // namespace
}  // namespace pallimo
