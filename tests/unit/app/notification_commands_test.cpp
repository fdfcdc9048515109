// The notification rows of the command table and the page's notification interface.
#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/notification_plugin.h"
#include "fake_audio.h"
#include "fake_notifications.h"
#include "test_shell.h"

namespace veltro::notifications {
namespace {

class NotificationCommands : public ::testing::Test {
 protected:
  // The one answer of a command that the table takes.
  app::Answer call(std::string_view name, std::string_view args = "{}") {
    std::optional<app::Answer> answer;
    EXPECT_TRUE(table.handle(name, args, [&](app::Answer a) { answer = std::move(a); }));
    return answer.value_or(fail("no answer"));
  }

  std::optional<app::Answer> interface_call(std::string_view name, std::string_view args = "{}") {
    std::optional<app::Answer> answer;
    app::Reply reply = [&](app::Answer a) { answer = std::move(a); };
    if (!app::handle_notification_interface(notifications, name, args, reply)) return std::nullopt;
    return answer;
  }

  TestShell shell{bundled_executable};
  fakes::FakeUserNotifications center;
  fakes::FakeLegacyNotifications legacy;
  Notifications notifications{shell, center, legacy};
  std::shared_ptr<fakes::FakeAudioInput> input = std::make_shared<fakes::FakeAudioInput>();
  std::shared_ptr<fakes::FakeScreenCapture> screen = std::make_shared<fakes::FakeScreenCapture>();
  audio::AppRecorder recorder{audio::AudioBackends{input, screen}};
  fakes::FakeDeviceActivity device_activity;
  app::CommandTable table{app::CommandContext{shell, recorder, *input, notifications, device_activity}};
};

TEST_F(NotificationCommands, AnswersAsJson) {
  center.set_status(3);
  EXPECT_EQ(call("notification_permission_granted"), "true");
  center.set_verdict({.granted = false});
  EXPECT_EQ(call("request_notification_permission"), "false");
  EXPECT_EQ(call("show_call_recording_reminder", R"({"title":"T","body":"B","extra":1})"), "null");
  center.set_verdict({.error = "refused"});
  center.set_status(0);
  EXPECT_EQ(call("request_notification_permission"), fail("refused"));
}

TEST_F(NotificationCommands, ReminderArgumentsAreCheckedInOrderBeforeAnyWork) {
  struct Case {
    const char* args;
    const char* error;
  };
  for (const Case& c : {Case{R"({"body":"b"})", "invalid args `title` for command `show_call_recording_reminder`: "
                                                 "command show_call_recording_reminder missing required key title"},
                        Case{"{}", "invalid args `title` for command `show_call_recording_reminder`: "
                                   "command show_call_recording_reminder missing required key title"},
                        Case{R"({"title":"t"})", "invalid args `body` for command `show_call_recording_reminder`: "
                                                 "command show_call_recording_reminder missing required key body"}}) {
    EXPECT_EQ(call("show_call_recording_reminder", c.args), fail(c.error)) << c.args;
  }
  auto wrong_type = call("show_call_recording_reminder", R"({"title":null,"body":"b"})");
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(wrong_type.error().starts_with("invalid args `title` for command `show_call_recording_reminder`: "));
  center.settle();
  EXPECT_EQ(center.settings_calls(), 0);
}

TEST_F(NotificationCommands, PageInterfaceOverTheSameService) {
  center.set_status(1);
  EXPECT_EQ(interface_call("notification:is_permission_granted"), "false");
  center.set_verdict({.granted = true});
  EXPECT_EQ(interface_call("notification:request_permission"), R"("granted")");
  center.set_verdict({.granted = false});
  EXPECT_EQ(interface_call("notification:request_permission"), R"("denied")");
  center.set_verdict({.error = "no server"});
  EXPECT_EQ(interface_call("notification:request_permission"), fail("no server"));
  EXPECT_EQ(interface_call("notification:notify", R"({"title":"Hello","body":"there"})"), "null");
  center.set_add_error("refused");
  EXPECT_EQ(interface_call("notification:notify", R"({"title":"Hello","body":"there"})"), fail("refused"));
  EXPECT_FALSE(interface_call("notification:notify", R"({"body":"there"})").value());
  ASSERT_EQ(center.added().size(), 1u);
  EXPECT_EQ(center.added()[0].title, "Hello");
  EXPECT_EQ(center.added()[0].body, "there");
}

TEST_F(NotificationCommands, PageInterfaceLeavesOtherNamesAlone) {
  for (std::string_view name : {"notification_permission_granted", "notification:Notify", "notification:", "shell:app.name"})
    EXPECT_FALSE(interface_call(name).has_value()) << name;
}

}  // namespace
}  // namespace veltro::notifications
