// The page's folders and path operations: where each folder is found, and each operation reached
// through its row with its refusals. The operations' own cases are in the base tests.
#include <gtest/gtest.h>

#include <fstream>

#include "app_fixture.h"
#include "base/json_out.h"
#include "invalid_args.h"
#include "scoped_env.h"

namespace veltro::app {
namespace {

namespace fs = std::filesystem;

// Points the folder variables into a temporary directory, apart from `TMPDIR`, so the answers do
// not depend on the user's own settings. The variables are set after the `AppFixture` base is
// built, so the tests rely on folders being looked up when a command is called.
class PathCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  // Members are initialised before this body runs, so `dir` can be used here although it is
  // declared further down.
  PathCommands() {
    fs::create_directories(root() / "config");
    std::ofstream(root() / "config" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Sounds\"\n";
  }
  const fs::path& root() const { return dir.path(); }
  std::string quoted(const fs::path& path) const { return json::quote(path.native()); }

  // Must stay the first member, because the variables below are built from its path.
  fakes::TempDir dir{"veltro-paths"};
  fakes::ScopedEnv home{"HOME", (dir.path() / "home").native()};
  fakes::ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").native()};
  // Has to name the same folder in which the constructor writes `user-dirs.dirs`, or the music
  // folder would not be found there.
  fakes::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").native()};
  // Left unset so that the fallback is tested: the cache folder is then `.cache` under `HOME`.
  fakes::ScopedEnv cache{"XDG_CACHE_HOME", std::nullopt};
  fakes::ScopedEnv state_home{"XDG_STATE_HOME", (dir.path() / "state").native()};
  fakes::ScopedEnv tmpdir{"TMPDIR", "/var/tmp/veltro"};
};

TEST_F(PathCommands, FoldersAreTheApplicationsOwnAndTheUsersAsTheDesktopNamesThem) {
  const fs::path home_dir = root() / "home";
  const std::string id = "example.veltro.desktop";
  // The user's file names only the music folder, so `Sounds` shows that the file is read and that
  // `$HOME` in it is expanded, while the other user folders show the default names. The logs lie
  // inside the application's state folder.
  const struct {
    const char* name;
    fs::path folder;
  } cases[] = {
      {"shell:path.app_data_dir", root() / "data" / id},
      {"shell:path.app_config_dir", root() / "config" / id},
      {"shell:path.app_cache_dir", home_dir / ".cache" / id},
      {"shell:path.app_state_dir", root() / "state" / id},
      {"shell:path.app_log_dir", root() / "state" / id / "logs"},
      {"shell:path.home_dir", home_dir},
      {"shell:path.desktop_dir", home_dir / "Desktop"},
      {"shell:path.document_dir", home_dir / "Documents"},
      {"shell:path.download_dir", home_dir / "Downloads"},
      {"shell:path.music_dir", home_dir / "Sounds"},
      {"shell:path.picture_dir", home_dir / "Pictures"},
      {"shell:path.video_dir", home_dir / "Videos"},
      {"shell:path.temp_dir", "/var/tmp/veltro"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name), quoted(c.folder)) << c.name;
  // The fixture's constructor makes only `config`, so a `data` folder here would have come from
  // one of the calls.
  EXPECT_FALSE(fs::exists(root() / "data")) << "naming a folder makes none";
}

TEST_F(PathCommands, AFolderThatCannotBeNamedIsRefused) {
  // A relative `HOME` is refused, not resolved against the working directory. The documents folder
  // fails with the same text because it is built on the home folder.
  home.set("relative");
  EXPECT_EQ(call("shell:path.home_dir"), fail("no home directory: HOME is not an absolute path"));
  EXPECT_EQ(call("shell:path.document_dir"), fail("no home directory: HOME is not an absolute path"));
  EXPECT_EQ(call("shell:path.app_cache_dir"),
            fail("no cache directory: neither XDG_CACHE_HOME nor HOME is an absolute path"));
  // The byte `e9` alone is not valid UTF-8. The error shows U+FFFD in its place (bytes `ef bf
  // bd`), so the message itself can still be sent as text.
  tmpdir.set("/tmp/caf\xe9");
  EXPECT_EQ(call("shell:path.temp_dir"), fail("the folder /tmp/caf\xef\xbf\xbd is not UTF-8 text"));
}

TEST_F(PathCommands, OperationsAnswerThroughTheirRows) {
  // Resolving a relative path starts from the working directory, so the expected answer is built
  // from it at run time.
  const std::string cwd = fs::current_path().native();
  // Joining also normalizes: `a/`, `../b` and `c.txt` make `a/../b/c.txt`, which becomes
  // `b/c.txt`. The extension is the last one only, with its dot.
  const struct {
    const char* name;
    std::string args, answer;
  } cases[] = {
      {"shell:path.join", R"({"parts":["a/","../b","c.txt"]})", R"("b/c.txt")"},
      {"shell:path.resolve", R"({"parts":["/x","y"]})", R"("/x/y")"},
      {"shell:path.resolve", R"({"parts":["y"]})", json::quote(cwd + "/y")},
      {"shell:path.normalize", R"({"path":"/a/./b/../c"})", R"("/a/c")"},
      {"shell:path.dirname", R"({"path":"/a/b.txt"})", R"("/a")"},
      {"shell:path.basename", R"({"path":"/a/b.txt"})", R"("b.txt")"},
      {"shell:path.extension", R"({"path":"/a/b.tar.gz"})", R"(".gz")"},
      {"shell:path.is_absolute", R"({"path":"a"})", "false"},
      {"shell:path.separator", "{}", R"("/")"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args), c.answer) << c.name << " " << c.args;
}

TEST_F(PathCommands, OperationsRefuseArgumentsOfTheWrongShape) {
  using fakes::invalid_args;
  const std::string join = "shell:path.join", base = "shell:path.basename";
  // Elements are counted from zero, so the null in `["a",null]` is element 1. One bad element
  // refuses the whole list.
  const struct {
    std::string name, args, error;
  } cases[] = {
      {join, "{}", fakes::missing_key("parts", join)},
      {join, R"({"parts":"a/b"})", invalid_args("parts", join, "invalid type: string, expected an array of strings")},
      {join, R"({"parts":["a",null]})",
       invalid_args("parts", join, "element 1: invalid type: null, expected a string")},
      {base, R"({"path":["a"]})", invalid_args("path", base, "invalid type: array, expected a string")},
      {base, "{}", fakes::missing_key("path", base)},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args), fail(c.error)) << c.name << " " << c.args;
}

}  // namespace
}  // namespace veltro::app
