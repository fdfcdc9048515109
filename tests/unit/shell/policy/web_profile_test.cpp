// The web profile's folders: where they are, the one-time move of the engine's former folders, their
// modes, and the clear that refuses while an application holds the profile.
#include "shell/policy/web_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "base/bundle_id.h"
#include "file_contents.h"
#include "scoped_env.h"

namespace veltro::shell {
namespace {

namespace fs = std::filesystem;
using fakes::file_contents;
using fakes::ScopedEnv;
using fakes::TempDir;

// Returns the permission bits of a path, or 0 if it cannot be read, which equals none of the modes
// expected below. The mask includes the setuid, setgid and sticky bits, so a stray one fails the
// comparison too.
unsigned mode_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

TEST(WebProfilePlaces, FollowXdgElseHomeElseNone) {
  struct Case {
    std::optional<std::string_view> data_home, cache_home, home;
    std::optional<std::string_view> data, cache;  // the profile's parents; none: no profile
  };
  // An XDG value counts only if it is an absolute path; a relative or empty one falls back to
  // HOME, and a relative HOME counts for nothing. Both parents are needed: with XDG_DATA_HOME
  // alone there is no place for the cache, hence no profile.
  const Case cases[] = {
      {"/x/data", "/x/cache", "/home/someone", "/x/data", "/x/cache"},
      {std::nullopt, std::nullopt, "/home/someone", "/home/someone/.local/share", "/home/someone/.cache"},
      {"relative", "", "/home/someone", "/home/someone/.local/share", "/home/someone/.cache"},
      {"/x/data", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "/x/cache", "relative", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The variables are set before web_profile reads them and are scoped to one turn of the loop,
    // so no case sees the values of the one before.
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home), cache_home("XDG_CACHE_HOME", c.cache_home), home("HOME", c.home);
    auto profile = web_profile();
    SCOPED_TRACE(c.data_home.value_or("(unset)"));
    ASSERT_EQ(profile.has_value(), c.data.has_value());
    // Cases without a profile end here, as the lines below dereference both it and the expected
    // parents.
    if (!profile) continue;
    EXPECT_EQ(profile->data, fs::path(*c.data) / bundle_id / "web");
    EXPECT_EQ(profile->cache, fs::path(*c.cache) / bundle_id / "web");
    EXPECT_EQ(profile->former_data, fs::path(*c.data) / "veltro-desktop");
    EXPECT_EQ(profile->former_cache, fs::path(*c.cache) / "veltro-desktop");
    EXPECT_EQ(profile->cookies(), profile->data / "cookies.sqlite");
    // The lock lies beside the web folder and not in it, so removing that folder does not take the
    // lock file along.
    EXPECT_EQ(profile->lock(), fs::path(*c.data) / bundle_id / "web.lock");
  }
}

// Gives each test a profile below its own temporary folder. The members are built before SetUp
// runs, so web_profile already sees the redirected variables there.
class WebProfileFolders : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    auto found = web_profile();
    ASSERT_TRUE(found) << found.error();
    profile_ = *found;
  }

  // Makes the parent folders as needed. The stream is a temporary that closes at the end of the
  // statement, so the text is on disk when the caller goes on.
  static void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  // Must stay the first member: the two variables after it are initialised from its path, and they
  // are destroyed before it.
  TempDir home_{"veltro-profile"};
  ScopedEnv data_home_{"XDG_DATA_HOME", (home_.path() / "data").string()};
  ScopedEnv cache_home_{"XDG_CACHE_HOME", (home_.path() / "cache").string()};
  WebProfile profile_;
};

// Nothing exists beforehand, so opening has to make the folders as well as an empty cookie file,
// each closed to other users from the start.
TEST_F(WebProfileFolders, FirstStartMakesPrivateFoldersAndCookieFile) {
  auto held = open_web_profile(profile_);
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(mode_of(profile_.data), 0700u);
  EXPECT_EQ(mode_of(profile_.data.parent_path()), 0700u);
  EXPECT_EQ(mode_of(profile_.cache), 0700u);
  EXPECT_EQ(mode_of(profile_.cookies()), 0600u);
  EXPECT_EQ(fs::file_size(profile_.cookies()), 0u);
}

TEST_F(WebProfileFolders, WiderModesAreNarrowedAndTheCookiesKept) {
  write(profile_.cookies(), "cookie rows");
  // This makes the folder 0774 and the cookie file below 0604; opening must bring them back to
  // 0700 and 0600 without touching the content.
  fs::permissions(profile_.data, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read);
  fs::permissions(profile_.cookies(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  ASSERT_TRUE(open_web_profile(profile_));
  EXPECT_EQ(mode_of(profile_.data), 0700u);
  EXPECT_EQ(mode_of(profile_.cookies()), 0600u);
  EXPECT_EQ(file_contents(profile_.cookies()), "cookie rows");
}

TEST_F(WebProfileFolders, FormerFoldersMoveInOnce) {
  write(profile_.former_data / "localstorage" / "origin.sqlite3", "stored");
  write(profile_.former_cache / "WebKitCache" / "entry", "cached");
  // The hold returned by the open is a temporary here and ends with the statement, before the
  // profile is opened a second time below.
  ASSERT_TRUE(open_web_profile(profile_));
  EXPECT_EQ(file_contents(profile_.data / "localstorage" / "origin.sqlite3"), "stored");
  EXPECT_EQ(file_contents(profile_.cache / "WebKitCache" / "entry"), "cached");
  EXPECT_FALSE(fs::exists(profile_.former_data));
  EXPECT_FALSE(fs::exists(profile_.former_cache));
  // A moved folder brings its old mode with it, so the narrowing has to apply after the move as
  // well.
  EXPECT_EQ(mode_of(profile_.data), 0700u);

  // A former folder that turns up again later (an older version run since) is left where it is.
  write(profile_.former_data / "localstorage" / "origin.sqlite3", "older");
  ASSERT_TRUE(open_web_profile(profile_));
  EXPECT_EQ(file_contents(profile_.data / "localstorage" / "origin.sqlite3"), "stored");
  EXPECT_EQ(file_contents(profile_.former_data / "localstorage" / "origin.sqlite3"), "older");
}

TEST_F(WebProfileFolders, ClearRefusesWhileHeldAndRemovesEverythingAfter) {
  // Written before the open, so this former folder is moved into the profile. The former cache
  // entry further down is written after it and stays where it is, which leaves the clear a former
  // folder to remove.
  write(profile_.former_data / "left" / "behind", "former");
  auto held = open_web_profile(profile_);
  ASSERT_TRUE(held) << held.error();
  write(profile_.data / "databases" / "indexeddb" / "db", "rows");
  write(profile_.former_cache / "entry", "former");

  auto refused = clear_web_profile(profile_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), profile_in_use);
  // A refusal must come before anything is deleted, so the stored rows are still complete.
  EXPECT_EQ(file_contents(profile_.data / "databases" / "indexeddb" / "db"), "rows");

  // The arrow reaches through the result to the hold itself and releases it; the same clear then
  // succeeds.
  held->reset();
  auto cleared = clear_web_profile(profile_);
  ASSERT_TRUE(cleared) << cleared.error();
  for (const auto& folder : {profile_.data, profile_.cache, profile_.former_data, profile_.former_cache})
    EXPECT_FALSE(fs::exists(folder)) << folder;

  // A clear with nothing there is no failure.
  EXPECT_TRUE(clear_web_profile(profile_));
}

}  // namespace
}  // namespace veltro::shell
