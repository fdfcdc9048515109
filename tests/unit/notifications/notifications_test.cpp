// The launch kind: an application bundle or an installed prefix, as an executable's path shows it.
#include "notifications/notifications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scoped_env.h"
#include "test_shell.h"

namespace veltro::notifications {
namespace {

using fakes::bundled_executable;
using fakes::TestShell;
using fakes::unbundled_executable;

// The empty path counts as unbundled, so a shell that reports no executable is handled like a
// plain one rather than as an error.
TEST(LaunchKind, FollowsTheShellsExecutablePath) {
  TestShell pathless{""};
  TestShell bundled{bundled_executable};
  TestShell unbundled{unbundled_executable};
  EXPECT_FALSE(is_app_bundle(pathless));
  EXPECT_TRUE(is_app_bundle(bundled));
  EXPECT_FALSE(is_app_bundle(unbundled));
}

// The suffix is matched against whole path components, including the last one: "/Example.app" is
// enough, and ".app" with nothing before the dot counts too. "Example.app.d" fails because the
// suffix is not at the end of its component, and "/tmp/app" because the dot is missing.
TEST(AppBundle, SomeComponentEndingInDotApp) {
  struct Case {
    const char* path;
    bool bundled;
  };
  for (Case c : std::initializer_list<Case>{
           {"/Applications/Example.app/Contents/MacOS/veltro", true},
           {"/tmp/X.app/Contents/MacOS/bin", true},
           {"/tmp/.app/veltro", true},
           {"/Example.app", true},
           {"/tmp/dir/veltro", false},
           {"/tmp/app/veltro", false},
           {"/tmp/Example.apps/veltro", false},
           {"/tmp/Example.app.d/veltro", false},
           {"/tmp/Exampleapp/veltro", false},
           {"/", false},
           {"", false},
       })
    EXPECT_EQ(path_in_app_bundle(c.path), c.bundled) << c.path;
}

// A prefix with bin/, and the desktop entry of "example.test" where an installation puts it.
TEST(InstalledPrefix, ExecutableInBinBesideOurDesktopEntry) {
  namespace fs = std::filesystem;
  const fakes::TempDir temp("veltro-prefix");
  const fs::path& prefix = temp.path();
  // With an empty prefix the paths below would become relative, and the test would create its
  // folders in the working directory.
  ASSERT_FALSE(prefix.empty());
  // This call also creates share/applications, which the stream below needs because std::ofstream
  // creates no folders.
  fs::create_directories(prefix / "share" / "applications" / "other.test.desktop");  // a folder is no entry
  fs::create_directories(prefix / "bin");
  std::ofstream(prefix / "share" / "applications" / "example.test.desktop") << "[Desktop Entry]\n";
  struct Case {
    fs::path executable;
    const char* bundle_id;
    bool installed;
  };
  // No executable is created, so the answers rest on the path's shape and on the desktop entry
  // alone. The file must sit directly in bin: bin/tools is one level too deep. The id picks the
  // entry by name, so "example.other" finds none.
  for (const Case& c : std::initializer_list<Case>{
           {prefix / "bin" / "veltro-desktop", "example.test", true},
           {prefix / "bin" / "veltro-desktop", "example.other", false},
           {prefix / "bin" / "veltro-desktop", "other.test", false},
           {prefix / "src" / "veltro-desktop", "example.test", false},  // a build tree beside the entry
           {prefix / "bin" / "tools" / "veltro-desktop", "example.test", false},
           {"/veltro-desktop", "example.test", false},
           {"", "example.test", false},
       })
    EXPECT_EQ(path_in_installed_prefix(c.executable, c.bundle_id), c.installed) << c.executable << " " << c.bundle_id;
}

}  // namespace
}  // namespace veltro::notifications
