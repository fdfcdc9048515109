// The application's own web profile, across runs of the real application in a private home folder: a
// page signed in stays signed in after a quit and after a kill, a session cookie does not come back,
// the engine's former folder moves in, and veltro-cli clears the web data only while the application is
// not running. The page reports what it found and then writes the next generation; the steps build on
// each other, in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/bundle_id.h"
#include "file_contents.h"
#include "harness.h"
#include "processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltro::e2e;
using namespace veltro::fakes;
using veltro::fakes::file_contents;

// What the page finds after generation `n` was written and the application started again: the server's
// long-lived HttpOnly cookie and the script cookie, never the session cookie "visit".
std::string found(int n) {
  auto v = "\"" + std::to_string(n) + "\"";
  return R"({"server":{"account":)" + v + R"(,"theme":)" + v + R"(},"script":)" + v + R"(,"local":)" + v +
         R"(,"indexed":)" + v + "}";
}

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

class Profile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    dir_ = fresh_test_dir("veltro-profile");
    fs::create_directories(dir_ / "home");
    report_ = dir_ / "report.jsonl";
    std::ofstream(report_).flush();
    auto& stage = stage_.emplace();
    display_ = start_virtual_display(stage);
    ASSERT_FALSE(display_.empty());
    bus_ = start_session_bus(stage);
    ASSERT_FALSE(bus_.empty());
    server_ = start_page_server(stage, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, report_, {"127.0.0.1:3000"});
    ASSERT_GT(server_, 0);
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  // A private home folder with every XDG folder in it.
  static std::vector<std::string> environment() {
    return private_user_environment(dir_, {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_});
  }
  static fs::path data() { return dir_ / "data"; }
  static fs::path cache() { return dir_ / "cache"; }

  // Starts the application (through `wrapper`, a command that ends by running the rest of its arguments)
  // and waits for its page to write its next generation.
  static void start(std::vector<std::string> wrapper = {}) {
    wrapper.emplace_back(VELTRO_E2E_APP);
    app_ = stage_->spawn(wrapper, environment(), (dir_ / "app.log").string());
    ASSERT_GT(app_, 0);
    ++runs_;
    ASSERT_EQ(reports("written").size(), runs_) << "the page never wrote; see " << (dir_ / "app.log");
  }

  // Ends the application with `signal`; its exit status.
  static std::optional<int> end_with(int signal) {
    kill(app_, signal);
    auto status = wait_exit(app_, 30s);
    if (!status) stage_->stop(app_);
    app_ = -1;
    return status;
  }

  // The outcomes the page reported under `name`, once there are as many as runs started.
  static std::vector<std::string> reports(std::string_view name, std::chrono::seconds limit = 30s) {
    std::vector<std::string> outcomes;
    for (auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(100ms)) {
      outcomes.clear();
      std::ifstream in(report_);
      simdjson::dom::parser parser;
      for (std::string line; std::getline(in, line);) {
        simdjson::dom::element entry;
        std::string_view reported;
        if (parser.parse(line).get(entry) || entry["name"].get_string().get(reported)) continue;
        if (reported == name) outcomes.push_back(simdjson::minify(entry["outcome"].value_unsafe()));
        if (reported == "failed") outcomes.push_back("failed: " + simdjson::minify(entry["outcome"].value_unsafe()));
      }
      if (outcomes.size() >= runs_ || std::chrono::steady_clock::now() >= end) break;
    }
    return outcomes;
  }

  // What the latest run found.
  static std::string last_found() {
    auto all = reports("found", 0s);
    return all.empty() ? "" : all.back();
  }

  struct CliRun {
    std::optional<int> status;
    std::string output;
  };
  static CliRun clear_web_data() {
    auto output = dir_ / "cli.out";
    fs::remove(output);
    pid_t pid = spawn({VELTRO_E2E_CLI, "clear-web-data"}, environment(), output.string());
    return {wait_exit(pid, 30s), file_contents(output)};
  }

  static inline fs::path dir_;
  static inline fs::path report_;
  static inline std::optional<Stage> stage_;
  static inline std::string display_;
  static inline std::string bus_;
  static inline pid_t server_ = -1;
  static inline pid_t app_ = -1;
  static inline std::size_t runs_ = 0;
};

TEST_F(Profile, SignedInAfterAQuitInPrivateFolders) {
  start();
  EXPECT_EQ(last_found(), R"({"server":{},"script":null,"local":null,"indexed":null})");
  EXPECT_EQ(end_with(SIGTERM), 0);
  start();
  EXPECT_EQ(last_found(), found(1));
  auto web = data() / veltro::bundle_id / "web";
  EXPECT_EQ(mode_of(web), 0700u);
  EXPECT_EQ(mode_of(cache() / veltro::bundle_id / "web"), 0700u);
  EXPECT_EQ(mode_of(web / "cookies.sqlite"), 0600u);
}

TEST_F(Profile, SignedInAfterAKillASecondAfterWriting) {
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(end_with(SIGKILL), 128 + SIGKILL);
  start();
  EXPECT_EQ(last_found(), found(2));
}

TEST_F(Profile, TheEngineFormerFoldersMoveIn) {
  // Interrupted from a terminal, it quits as cleanly as when the session ends it.
  EXPECT_EQ(end_with(SIGINT), 0);
  for (const auto& home : {data(), cache()}) {
    fs::rename(home / veltro::bundle_id / "web", home / "veltro-desktop");
    fs::remove_all(home / veltro::bundle_id);
  }
  start();
  EXPECT_EQ(last_found(), found(3));
  EXPECT_FALSE(fs::exists(data() / "veltro-desktop"));
  EXPECT_FALSE(fs::exists(cache() / "veltro-desktop"));
}

TEST_F(Profile, ClearingWaitsUntilTheApplicationHasQuit) {
  auto refused = clear_web_data();
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.output, "Veltro desktop is running; quit it before clearing its web data\n");
  EXPECT_TRUE(fs::exists(data() / veltro::bundle_id / "web" / "cookies.sqlite"));

  EXPECT_EQ(end_with(SIGTERM), 0);
  auto cleared = clear_web_data();
  EXPECT_EQ(cleared.status, 0) << cleared.output;
  EXPECT_FALSE(fs::exists(data() / veltro::bundle_id / "web"));
  EXPECT_FALSE(fs::exists(cache() / veltro::bundle_id / "web"));
  start();
  EXPECT_EQ(last_found(), R"({"server":{},"script":null,"local":null,"indexed":null})");
}

TEST_F(Profile, WhereTheSandboxCannotStartThePageRunsWithoutItAndOneLineSaysWhy) {
  EXPECT_EQ(end_with(SIGTERM), 0);
  if (wait_exit(spawn({"unshare", "--mount", "true"}), 10s) != 0) GTEST_SKIP() << "no mount namespace to run in";
  // A bubblewrap that fails as it does on a system without unprivileged user namespaces, in place of
  // the real one in a mount namespace of the application's own.
  auto refusing = dir_ / "bwrap";
  std::ofstream(refusing) << "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n";
  fs::permissions(refusing, fs::perms::owner_all);
  start({"unshare", "--mount", "--propagation", "private", "sh", "-c",
         "mount --bind \"$0\" /usr/bin/bwrap && exec \"$@\"", refusing.string()});
  EXPECT_EQ(last_found(), found(1));
  // The runs before, in the sandbox, said nothing of it.
  EXPECT_EQ(lines_of(dir_ / "app.log", "[veltro] web content", 1),
            std::vector<std::string>{
                "[veltro] web content runs without its sandbox: bwrap: No permissions to create new namespace"});
}

}  // namespace
