// The page's shell interface in the real application: one page uses every group once, a frame of a
// foreign origin is refused each group, and a second document of ours cannot use the resources the
// first one made. The groups are rows of one table, here and in the page's groups.js.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bundle_id.h"
#include "harness.h"
#include "processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltro::e2e;
using namespace veltro::fakes;

class ShellInterface : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    dir_ = fresh_test_dir("veltro-e2e-shell");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "config");
    std::ofstream(report()).flush();
    // The desktop's own name for the download folder.
    std::ofstream(dir_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";

    auto& stage = stage_.emplace();
    display_ = start_virtual_display(stage);
    ASSERT_FALSE(display_.empty());
    bus_ = start_session_bus(stage);
    ASSERT_FALSE(bus_.empty());
    server_ =
        start_page_server(stage, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, report(), {"127.0.0.1:3000", "127.0.0.2:3000"});
    ASSERT_GT(server_, 0);
    app_ = stage.spawn({VELTRO_E2E_APP},
                       private_user_environment(dir_, {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_}),
                       (dir_ / "app.log").string());
    ASSERT_GT(app_, 0);
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  static fs::path report() { return dir_ / "report.jsonl"; }
  static fs::path home() { return dir_ / "home"; }
  static std::optional<std::string> wait_for(const std::string& name) { return reported(report(), name, 30s); }

  // One row per group: what the main page's use of it answers, and the call the foreign frame tries.
  struct Group {
    std::string name;
    std::string use;
    std::string foreign_call;
  };

  static std::vector<Group> groups() {
    // Without a settings daemon or portal the desktop is GTK's default, light.
    const std::string window = R"({"ok":{"title":"Veltro","windows":["main"],"theme":"light"}})";
    const std::string webview = R"({"ok":{"labels":["main"],"position":{"x":0,"y":0}}})";
    const std::string data = (dir_ / "data" / veltro::bundle_id).string();
    return {
        {"resources", R"({"ok":null})", "shell:resources.close"},
        {"image", R"({"ok":[{"width":2,"height":1},[1,2,3,4,5,6,7,8]]})", "shell:image.from_rgba"},
        {"menu", R"({"ok":[null,null,null]})", "shell:menu.create"},
        {"tray", R"({"ok":[false,null,null]})", "shell:tray.create"},
        {"path",
         R"({"ok":{"appData":")" + data + R"(","download":")" + (home() / "Fetched").string() +
             R"(","joined":"b/c.txt"}})",
         "shell:path.home_dir"},
        // Run from the build tree, with the WebKitGTK it was built against.
        {"app",
         R"({"ok":{"bundleType":"build_tree","multipleWindows":true,"versions":{"shell":"0.1.0","webkitgtk":")" VELTRO_E2E_WEBKIT_VERSION
         R"("}}})",
         "shell:app.shell_version"},
        {"window", window, "shell:window.inner_size"},
        {"webview", webview, "shell:webview.all"},
        {"notification", R"({"ok":[[{"id":"e2e","name":"E2E","importance":"low","sound":true}],[]]})",
         "notification:channels"},
    };
  }

  static inline fs::path dir_;
  static inline std::optional<Stage> stage_;
  static inline std::string display_;
  static inline std::string bus_;
  static inline pid_t server_ = -1;
  static inline pid_t app_ = -1;
};

TEST_F(ShellInterface, ThePageUsesEveryGroup) {
  for (const auto& group : groups()) EXPECT_EQ(wait_for("use " + group.name), group.use) << group.name;
}

// Without a tray host the log says so, once.
TEST_F(ShellInterface, TheTrayWithoutAHostIsLoggedOnce) {
  ASSERT_TRUE(wait_for("owner tray").has_value());
  EXPECT_EQ(lines_of(dir_ / "app.log", "[veltro] tray:", 2, 1s),
            std::vector<std::string>{"[veltro] tray: no tray host on the session bus (no StatusNotifierWatcher with a "
                                     "host); tray items are not shown"});
}

TEST_F(ShellInterface, AForeignFrameIsRefusedEveryGroup) {
  for (const auto& group : groups()) {
    EXPECT_EQ(wait_for("foreign " + group.name),
              R"({"err":"Command )" + group.foreign_call + R"( not allowed by ACL"})")
        << group.name;
  }
}

// The groups with resources: another document of ours gets the answer for an unknown id, and the
// resource stays its owner's.
TEST_F(ShellInterface, AnotherDocumentCannotUseAResource) {
  const struct {
    std::string group;
    std::string owner;  // what the owner's call answers afterwards
  } cases[] = {
      {"resources", R"({"ok":null})"},
      {"image", R"({"ok":{"width":1,"height":1}})"},
      {"menu", R"({"ok":null})"},
      {"tray", R"({"ok":null})"},
  };
  for (const auto& c : cases) {
    auto other = wait_for("other document " + c.group);
    ASSERT_TRUE(other.has_value()) << c.group;
    simdjson::dom::parser parser;
    std::uint64_t id = 0;
    ASSERT_FALSE(parser.parse(*other)["id"].get(id)) << *other;
    const auto text = std::to_string(id);
    EXPECT_EQ(*other, R"({"id":)" + text + R"(,"err":"resource )" + text + R"( not found"})") << c.group;
    EXPECT_EQ(wait_for("owner " + c.group), c.owner) << c.group;
  }
}

}  // namespace
