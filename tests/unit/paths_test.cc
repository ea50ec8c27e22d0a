/*
 * Checks that the app-folder, user-dirs and instance-socket lookups take an XDG variable only when
 * it holds an absolute path. Each test walks a table of cases, sets the variables through a fresh
 * EnvGuard for each case, and compares one call's result. Temporary folders give real absolute
 * paths, and relative_to_here gives relative spellings of the same folders, so wrongly taking one
 * would change the result.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "util/single_instance.h"

namespace pallimo {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using testing::TempDir;

// The XDG rules ignore a relative path in any of their variables. Each
// relative value below names a folder that exists from where the tests run,
// so taking it would be seen.
std::string relative_to_here(const fs::path& folder) {
  // fs::relative measures from the working directory. The test asserts that the result does not
  // begin with '/' before using it.
  return fs::relative(folder, fs::current_path()).string();
}

TEST(UserAppFolder, XdgDataHomeCountsOnlyWhenAbsolute) {
  // An absolute XDG_DATA_HOME is used even without HOME. A relative, empty or unset one falls back
  // to HOME/.local/share. With no absolute HOME either, there is no folder at all.
  TempDir data, home;
  const std::string rel = relative_to_here(data.path());
  ASSERT_NE(rel[0], '/');
  struct Case {
    std::optional<std::string> xdg, home;
    std::optional<fs::path> want;
  } cases[] = {
      {data.path().string(), home.path().string(), data.path() / "kr.velmora.pallimo"},
      {data.path().string(), std::nullopt, data.path() / "kr.velmora.pallimo"},
      {rel, home.path().string(), home.path() / ".local/share/kr.velmora.pallimo"},
      {"", home.path().string(), home.path() / ".local/share/kr.velmora.pallimo"},
      {std::nullopt, home.path().string(), home.path() / ".local/share/kr.velmora.pallimo"},
      {rel, std::nullopt, std::nullopt},
      {rel, rel, std::nullopt},  // a relative HOME is no home either
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(user_app_folder(), c.want) << c.xdg.value_or("(unset)");
  }
}

TEST(UserDirs, XdgConfigHomeCountsOnlyWhenAbsolute) {
  TempDir home, config;
  fs::create_directories(home.path() / ".config");
  // The two files name different download folders, so the result shows which file was read. The
  // HOME one also checks that $HOME is replaced and that a non-ASCII name survives.
  std::ofstream(home.path() / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/받은 파일\"\n";
  std::ofstream(config.path() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"/elsewhere\"\n";
  struct Case {
    std::optional<std::string> xdg;
    fs::path want;
  } cases[] = {
      {config.path().string(), "/elsewhere"},
      {relative_to_here(config.path()), home.path() / "받은 파일"},
      {"", home.path() / "받은 파일"},
      {std::nullopt, home.path() / "받은 파일"},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(xdg_user_dir("DOWNLOAD"), c.want) << c.xdg.value_or("(unset)");
  }
}

TEST(InstanceSocket, XdgRuntimeDirCountsOnlyWhenAbsolute) {
  TempDir runtime, data;
  // The fallback is used when XDG_RUNTIME_DIR is relative, names a folder that does not exist, or
  // is unset. An absolute, existing runtime folder holds the socket directly.
  const fs::path fallback = data.path() / "kr.velmora.pallimo" / "instance.sock";
  struct Case {
    std::optional<std::string> xdg;
    fs::path want;
  } cases[] = {
      {runtime.path().string(), runtime.path() / "kr.velmora.pallimo.sock"},
      {relative_to_here(runtime.path()), fallback},
      {(runtime.path() / "missing").string(), fallback},
      {std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.set("XDG_DATA_HOME", data.path().string());
    env.set("XDG_RUNTIME_DIR", c.xdg);
    EXPECT_EQ(instance_socket_path(), c.want) << c.xdg.value_or("(unset)");
  }
}

}  // namespace
}  // namespace pallimo
