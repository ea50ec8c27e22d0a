/*
 * Tests how a download's file name is made. safe_download_name turns a suggested name into one
 * plain file name, cut to kLongestDownloadName. numbered_name adds the number a taken name needs.
 * attachment_file_name pulls the file name out of a Content-Disposition header value.
 * needs_own_fetch tells whether that value's parameters carry a slash.
 */
#include "util/download_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pallimo {
namespace {

TEST(DownloadNames, ASuggestedNameBecomesOnePlainFileName) {
  struct Case {
    std::string suggested, want;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"한글 파일.hwp", "한글 파일.hwp"},
      {"../../.bashrc", "_.._.bashrc"},
      {"/etc/passwd", "_etc_passwd"},
      {"a/b\\c.txt", "a_b_c.txt"},
      {".bashrc", "bashrc"},
      {"...", "download"},
      {"..", "download"},
      {"", "download"},
      {"  . hidden.txt", "hidden.txt"},
      {"name.txt. . ", "name.txt"},
      {std::string("nul\0in.txt", 10), "nul_in.txt"},
      {"line\nbreak\r\x1b.txt", "line_break__.txt"},
      {"bad \xff utf-8.txt", "bad \uFFFD utf-8.txt"},
  };
  // Slashes, backslashes, NUL and control bytes become '_', and bad UTF-8 becomes U+FFFD. Then
  // leading and trailing dots and blanks are dropped. For example, "../../.bashrc" becomes
  // ".._.._.bashrc" and then "_.._.bashrc". A name left empty, or made only of dots, becomes
  // "download".
  for (const Case& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.want) << c.suggested;
}

TEST(DownloadNames, AnOverLongNameIsCutBetweenCharactersKeepingItsExtension) {
  std::string hangul;
  for (int i = 0; i < 200; ++i) hangul += "가";  // 600 bytes
  // 600 bytes of three-byte characters plus ".zip" exceed kLongestDownloadName, so the stem is
  // shortened at a character boundary and the extension is kept.
  const std::string name = safe_download_name(hangul + ".zip");
  EXPECT_LE(name.size(), kLongestDownloadName);
  EXPECT_TRUE(name.ends_with("가.zip")) << name;
  const std::string plain = safe_download_name(std::string(1000, 'a'));
  EXPECT_EQ(plain, std::string(kLongestDownloadName, 'a'));
  // With the number a free name gets and a part file's suffix, it still
  // fits a file system's 255.
  EXPECT_LE(numbered_name(name, 999).size() + kLongestPartSuffix, 255u);
  EXPECT_LE(numbered_name(plain, 999).size() + kLongestPartSuffix, 255u);
}

TEST(DownloadNames, FreeNamesAreNumberedBeforeTheExtension) {
  // The number goes before the last extension only, so "a.tar.gz" with 2 becomes "a.tar (2).gz". 0
  // leaves the name as it is, and a name without a dot gets the number at its end.
  EXPECT_EQ(numbered_name("a.txt", 0), "a.txt");
  EXPECT_EQ(numbered_name("a.txt", 1), "a (1).txt");
  EXPECT_EQ(numbered_name("a.tar.gz", 2), "a.tar (2).gz");
  EXPECT_EQ(numbered_name("README", 3), "README (3)");
}

TEST(DownloadNames, TheHeaderGivesItsFileNameAsItStands) {
  struct Case {
    std::string header;
    std::optional<std::string> want;
  } cases[] = {
      {"attachment; filename=\"a b.txt\"", "a b.txt"},
      {"attachment;\tFILENAME =  plain.txt \t; size=3", "plain.txt"},
      {"attachment; filename=\"say \\\"hi\\\".txt\"", "say \"hi\".txt"},
      {"attachment; filename=\"old.txt\"; filename*=UTF-8''%ED%95%9C%EA%B8%80.txt", "한글.txt"},
      {"attachment; filename*=UTF-8'ko'%ed%95%9c.txt; filename=old.txt", "한.txt"},
      // Only whole %XX escapes are decoded, and "+" is no blank here.
      {"attachment; filename*=UTF-8''100%25%zz%4+1%", "100%%zz%4+1%"},
      {"attachment; filename*=bad; filename=fallback.txt", "fallback.txt"},
      // Blanks and tabs are trimmed, no other white space.
      {"attachment; filename=nbsp\u00a0", "nbsp\u00a0"},
      {"attachment; filename=\u3000wide", "\u3000wide"},
      {"attachment", std::nullopt},
      {"attachment; name=x.txt", std::nullopt},
  };
  // filename* wins over filename in either order, and a filename* that doesn't parse falls back to
  // filename. Parameter names match regardless of case. Quoted values lose their backslash
  // escapes, and a missing filename gives nullopt.
  for (const Case& c : cases) EXPECT_EQ(attachment_file_name(c.header), c.want) << c.header;
}

TEST(DownloadNames, ASlashInTheHeadersParametersNeedsTheOwnFetch) {
  struct Case {
    const char* header;
    bool want;
  } cases[] = {
      {"attachment; filename=\"a/b.txt\"", true},
      {"attachment; filename*=UTF-8''a%2Fb.txt", true},
      {"attachment; filename*=UTF-8''a%2fb.txt", true},
      {"attachment; filename=\"a%2.txt\"", false},
      {"attachment; filename=\"a%252F.txt\"", false},
      {"attachment/inline; filename=a.txt", false},
      {"attachment", false},
  };
  // A slash counts when it appears literally in filename or as %2F or %2f in filename*. An
  // incomplete escape or a doubly escaped one does not count, nor does a slash in the disposition
  // type before the parameters.
  for (const Case& c : cases) EXPECT_EQ(needs_own_fetch(c.header), c.want) << c.header;
}

}  // namespace
}  // namespace pallimo
