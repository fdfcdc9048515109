// The page's notification interface in the real application: a notification with buttons on the test
// notification server, the server pressing one and clicking the notification, the page hearing both;
// one shown later by the application's own timer, one removed, the channel kept in the state folder,
// and a foreign frame refused. Under a virtual display and a private session bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/bundle_id.h"
#include "harness.h"
#include "notification_server.h"
#include "processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltro::e2e;
using namespace veltro::fakes;

class Notifications : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    dir_ = fresh_test_dir("veltro-e2e-notifications");
    fs::create_directories(dir_ / "home");
    std::ofstream(dir_ / "report.jsonl").flush();
    auto& stage = stage_.emplace();
    auto display = start_virtual_display(stage);
    ASSERT_FALSE(display.empty());
    bus_address_ = start_session_bus(stage);
    ASSERT_FALSE(bus_address_.empty());

    // The notification server for the tests on the same bus.
    ASSERT_GT(start_notification_server(stage, VELTRO_E2E_NOTIFICATION_SERVER, bus_address_,
                                        dir_ / "notifications.jsonl", dir_ / "notifier.out"),
              0);

    ASSERT_GT(start_page_server(stage, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, dir_ / "report.jsonl",
                                {"127.0.0.1:3000", "127.0.0.2:3000"}),
              0);
    ASSERT_GT(
        stage.spawn({VELTRO_E2E_APP},
                    private_user_environment(dir_, {"DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_}),
                    (dir_ / "app.log").string()),
        0);
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  static std::optional<std::string> wait_for(const std::string& name) {
    return reported(dir_ / "report.jsonl", name, 30s);
  }

  // Plays the user on the server: the notification numbered `id` gets `action` (a button or the click).
  static void press(std::uint32_t id, const std::string& action) {
    pid_t invoke = spawn(
        {"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
         "/org/freedesktop/Notifications", "--method", "test.Notifications.InvokeAction", std::to_string(id), action},
        {"DBUS_SESSION_BUS_ADDRESS=" + bus_address_});
    ASSERT_EQ(wait_exit(invoke, 10s), 0);
  }

  static inline fs::path dir_;
  static inline std::string bus_address_;
  static inline std::optional<Stage> stage_;
};

TEST_F(Notifications, ThePageSchedulesRemovesAndHearsWhatTheUserChose) {
  EXPECT_EQ(wait_for("pending"), R"(["n2"])") << reported(dir_ / "report.jsonl", "failed", 100ms).value_or("");
  EXPECT_EQ(wait_for("channels"), R"([{"id":"calls","name":"Calls","importance":"high","sound":false}])");
  EXPECT_EQ(wait_for("active"), R"(["n1","n2"])") << "n2 was shown by the application's timer";
  EXPECT_EQ(wait_for("after remove"), R"(["n1"])");

  // The server numbers its notifications from 1, in the order they came: Anna's is 1, the later one 2.
  auto records = lines_of(dir_ / "notifications.jsonl", R"({"method": "Notify")", 2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find(R"("summary": "Anna", "body": "is calling", )"
                            R"("actions": ["default", "", "accept", "Accept", "decline", "Decline"])"),
            std::string::npos)
      << records[0];
  EXPECT_NE(records[0].find(R"("suppress-sound": true, "urgency": 2})"), std::string::npos) << records[0];
  EXPECT_NE(records[1].find(R"("summary": "Soon")"), std::string::npos) << records[1];
  EXPECT_EQ(lines_of(dir_ / "notifications.jsonl", R"({"method": "CloseNotification")", 1),
            (std::vector<std::string>{R"({"method": "CloseNotification", "id": 2})"}));

  press(1, "decline");
  EXPECT_EQ(wait_for("action"), R"({"id":"n1","actionTypeId":"call","actionId":"decline"})");
  press(1, "default");
  EXPECT_EQ(wait_for("click"), R"({"id":"n1"})");

  std::ifstream channels(dir_ / "state" / veltro::bundle_id / "notification-channels");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(channels), {}), "format 1\ncalls\thigh\t0\tCalls\n");
}

TEST_F(Notifications, AForeignFrameIsRefused) {
  EXPECT_EQ(wait_for("foreign show"), R"({"err":"Command notification:show not allowed by ACL"})");
  EXPECT_EQ(wait_for("foreign channels"), R"({"err":"Command notification:channels not allowed by ACL"})");
  EXPECT_EQ(wait_for("foreign onClick"), R"({"err":"Command shell:event.listen not allowed by ACL"})");
}

}  // namespace
