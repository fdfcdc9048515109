// The notification rows of the command registry: the page commands and the page's notification interface.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "invalid_args.h"

namespace veltro::notifications {
namespace {

class NotificationCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  // Another name for the fixture's own object, not a copy. Base classes are built before members,
  // so the object exists when this reference is bound.
  fakes::FakeUserNotifications& center = notification_center;
};

TEST_F(NotificationCommands, AnswersAsJson) {
  // Status 3 counts as granted, and so does 2 in the last test; status 1 does not.
  center.set_status(3);
  EXPECT_EQ(call("notification_permission_granted"), "true");
  center.set_verdict({.granted = false});
  EXPECT_EQ(call("request_notification_permission"), "false");
  // The unknown key is ignored, and the answer is null although the permission request just before
  // was turned down.
  EXPECT_EQ(call("show_call_recording_reminder", R"({"title":"T","body":"B","extra":1})"), "null");
  // An error in the verdict makes the call itself fail, where a plain refusal is the successful
  // answer false.
  center.set_verdict({.error = "refused"});
  center.set_status(0);
  EXPECT_EQ(call("request_notification_permission"), fail("refused"));
}

// With both keys absent the error names title, so title is checked before body. A null is a wrong
// type, not a missing key.
TEST_F(NotificationCommands, ReminderArgumentsAreCheckedInOrderBeforeAnyWork) {
  const std::string reminder = "show_call_recording_reminder";
  const struct {
    std::string args, error;
  } cases[] = {
      {R"({"body":"b"})", fakes::missing_key("title", reminder)},
      {"{}", fakes::missing_key("title", reminder)},
      {R"({"title":"t"})", fakes::missing_key("body", reminder)},
  };
  for (const auto& c : cases) EXPECT_EQ(call(reminder, c.args), fail(c.error)) << c.args;
  EXPECT_EQ(call(reminder, R"({"title":null,"body":"b"})"),
            fail(fakes::invalid_args("title", reminder, "invalid type: null, expected a string")));
  // Settling comes before the count, because a count taken too early could miss work still under
  // way. Zero means that no refused reminder got as far as asking for the settings.
  center.settle();
  EXPECT_EQ(center.settings_calls(), 0);
}

// The page interface answers a permission request with the words "granted" and "denied", where the
// command above answers true and false. An error is passed on unchanged by both.
TEST_F(NotificationCommands, PageInterfaceOverTheSameService) {
  center.set_status(1);
  EXPECT_EQ(call("notification:is_permission_granted"), "false");
  center.set_verdict({.granted = true});
  EXPECT_EQ(call("notification:request_permission"), R"("granted")");
  center.set_verdict({.granted = false});
  EXPECT_EQ(call("notification:request_permission"), R"("denied")");
  center.set_verdict({.error = "no server"});
  EXPECT_EQ(call("notification:request_permission"), fail("no server"));
  EXPECT_EQ(call("notification:notify", R"({"title":"Hello","body":"there"})"), "null");
  center.set_add_error("refused");
  EXPECT_EQ(call("notification:notify", R"({"title":"Hello","body":"there"})"), fail("refused"));
  EXPECT_EQ(call("notification:notify", R"({"body":"there"})"),
            fail(fakes::missing_key("title", "notification:notify")));
  // Of the three notify calls only the first was added: the second met the add error and the third
  // had no title.
  ASSERT_EQ(center.added().size(), 1u);
  EXPECT_EQ(center.added()[0].title, "Hello");
  EXPECT_EQ(center.added()[0].body, "there");
}

TEST_F(NotificationCommands, PageInterfaceNamesAreExact) {
  // A wrong capital, the bare prefix and a trailing space must all miss.
  for (std::string_view name : {"notification:Notify", "notification:", "notification:is_permission_granted "})
    EXPECT_EQ(call(name), fail("Command " + std::string(name) + " not found")) << name;
  // Neighbouring names belong to their own rows.
  center.set_status(2);
  // This name differs from the page interface's only in its underscore and its ending, yet has to
  // reach the other command.
  EXPECT_EQ(call("notification_permission_granted"), "true");
  EXPECT_EQ(call("shell:app.name"), R"("Veltro")");
}

}  // namespace
}  // namespace veltro::notifications
