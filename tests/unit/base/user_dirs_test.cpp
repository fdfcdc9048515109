// The user's folders: what a user-dirs.dirs text names, and where each folder is found from the
// environment and that file.
#include "base/user_dirs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "base/bundle_id.h"
#include "scoped_env.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Covers the lookup of user folders from the parser outwards. The first test gives text straight
// to user_folder_in; the fixture's tests then go through user_folder and app_dir, which read the
// environment and a user-dirs.dirs file inside a temporary folder. The fixture points HOME and
// XDG_CONFIG_HOME into that folder, and single tests change those variables to reach the fallbacks
// and failures. The last test does the same for TMPDIR.
TEST(UserDirs, TheUserDirsTextNamesAFolder) {
  const struct {
    std::string text;
    // Empty when the text names no usable folder: the key is absent, the value is unquoted or
    // unclosed, or the path is neither absolute nor under $HOME.
    std::optional<fs::path> download;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", "/home/u/Fetched"},
      {"# XDG_DOWNLOAD_DIR=\"$HOME/Commented\"\nXDG_DOWNLOAD_DIR=\"$HOME/Real\"", "/home/u/Real"},
      {"  XDG_DOWNLOAD_DIR = \"/srv/in\"  \n", "/srv/in"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/u"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/u"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a/\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"", "/home/u/b"},  // the last line wins
      {"XDG_DOWNLOAD_DIR=\"$HOME/with \\\"quotes\\\"\"", "/home/u/with \"quotes\""},
      {"XDG_DOWNLOAD_DIR=\"$HOMEWORK\"", std::nullopt},  // not under the home folder
      {"XDG_DOWNLOAD_DIR=\"relative\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/unquoted", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/unclosed", std::nullopt},
      {"XDG_DOWNLOAD_DIRS=\"$HOME/other\"", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(user_folder_in(c.text, UserFolder::download, "/home/u"), c.download) << c.text;
}

class UserFolders : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of its statement, so the text is on disk before a test
  // looks a folder up.
  void write_user_dirs(const std::string& text) {
    fs::create_directories(config_);
    std::ofstream(config_ / "user-dirs.dirs") << text;
  }
  // Declared before the paths and variables built from it: members are initialized in this order
  // and destroyed in reverse, so the folder outlasts the variables that point into it.
  fakes::TempDir dir_{"veltro-user-dirs"};
  fs::path home_ = dir_.path() / "home";
  fs::path config_ = dir_.path() / "config";
  fakes::ScopedEnv home_env_{"HOME", home_.string()};
  fakes::ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.string()};
  // Unset, so that the state folder has to come from HOME.
  fakes::ScopedEnv state_env_{"XDG_STATE_HOME", std::nullopt};
};

TEST_F(UserFolders, NamedInTheConfigurationElseTheUsualPlace) {
  // The desktop's "$HOME/" must come back without its slash, since a path with a trailing slash
  // does not compare equal to home_. The four folders the text leaves out fall back to their usual
  // names.
  write_user_dirs("XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"/srv/music\"\n");
  const struct {
    UserFolder which;
    fs::path expected;
  } cases[] = {
      {UserFolder::desktop, home_},
      {UserFolder::music, "/srv/music"},
      {UserFolder::documents, home_ / "Documents"},
      {UserFolder::download, home_ / "Downloads"},
      {UserFolder::pictures, home_ / "Pictures"},
      {UserFolder::videos, home_ / "Videos"},
  };
  for (const auto& c : cases) EXPECT_EQ(user_folder(c.which), c.expected) << static_cast<int>(c.which);
}

TEST_F(UserFolders, WithoutAFileEveryFolderIsInItsUsualPlace) {
  EXPECT_EQ(user_folder(UserFolder::download), home_ / "Downloads");
  config_env_.set(std::nullopt);  // then ~/.config, which the fresh home folder does not have either
  EXPECT_EQ(user_folder(UserFolder::pictures), home_ / "Pictures");
}

TEST_F(UserFolders, TheApplicationsFoldersAreItsOwnUnderTheBaseFolders) {
  EXPECT_EQ(app_dir(UserDir::config), config_ / bundle_id);
  EXPECT_EQ(app_dir(UserDir::state), home_ / ".local/state" / bundle_id);
  EXPECT_EQ(state_directory(), app_dir(UserDir::state));
}

TEST_F(UserFolders, WithoutAnAbsoluteHomeTheFoldersFail) {
  // Only HOME is spoiled. XDG_CONFIG_HOME stays absolute, so the configuration folder is still
  // found, while the documents and state folders have nothing left to start from.
  home_env_.set("relative/home");
  EXPECT_EQ(home_dir(), fail("no home directory: HOME is not an absolute path"));
  EXPECT_EQ(user_folder(UserFolder::documents), fail("no home directory: HOME is not an absolute path"));
  EXPECT_EQ(app_dir(UserDir::state), fail("no state directory: neither XDG_STATE_HOME nor HOME is an absolute path"));
  EXPECT_EQ(app_dir(UserDir::config), config_ / bundle_id);  // its own variable is enough
}

TEST(TempDir, TmpdirWhenSetElseTmp) {
  fakes::ScopedEnv tmpdir("TMPDIR", "/var/scratch");
  EXPECT_EQ(temp_dir(), "/var/scratch");
  // An empty TMPDIR counts as unset.
  tmpdir.set("");
  EXPECT_EQ(temp_dir(), "/tmp");
  tmpdir.set(std::nullopt);
  EXPECT_EQ(temp_dir(), "/tmp");
}

}  // namespace
}  // namespace veltro
