// The notification rows of the command registry: the page commands and the page's notification interface.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "invalid_args.h"

namespace veltro::notifications {
namespace {

// `center` refers to a member of the `AppFixture` base. Bases are built before members, so the
// reference binds to a fake that already exists.
class NotificationCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  fakes::FakeUserNotifications& center = notification_center;
};

// The fake is given its status or verdict before each call that depends on it. An error in the
// verdict makes the whole call fail, which is different from a plain `false`.
TEST_F(NotificationCommands, AnswersAsJson) {
  center.set_status(3);
  EXPECT_EQ(call("notification_permission_granted"), "true");
  center.set_verdict({.granted = false});
  EXPECT_EQ(call("request_notification_permission"), "false");
  // The key `extra` is passed over, unlike an unknown field in a menu item, which is refused.
  EXPECT_EQ(call("show_call_recording_reminder", R"({"title":"T","body":"B","extra":1})"), "null");
  center.set_verdict({.error = "refused"});
  center.set_status(0);
  EXPECT_EQ(call("request_notification_permission"), fail("refused"));
}

// `{}` lacks both keys but the error names `title`, which shows that the title is checked before
// the body.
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
  // A null title is a wrong type, not a missing key, so it gets the other error text.
  EXPECT_EQ(call(reminder, R"({"title":null,"body":"b"})"),
            fail(fakes::invalid_args("title", reminder, "invalid type: null, expected a string")));
  center.settle();
  // A refused reminder must not even have asked the centre for its settings.
  EXPECT_EQ(center.settings_calls(), 0);
}

// These rows share the centre with the older names but answer differently: a verdict that is not
// granted reads `"denied"` here, where `request_notification_permission` answers `false`.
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
  // The add error is still set when the call without a title is made, yet that call reports the
  // missing key, so arguments are checked before anything goes to the centre.
  center.set_add_error("refused");
  EXPECT_EQ(call("notification:notify", R"({"title":"Hello","body":"there"})"), fail("refused"));
  EXPECT_EQ(call("notification:notify", R"({"body":"there"})"),
            fail(fakes::missing_key("title", "notification:notify")));
  // Of the three `notify` calls only the first is kept: the centre refused the second, and the
  // third failed on its arguments.
  ASSERT_EQ(center.added().size(), 1u);
  EXPECT_EQ(center.added()[0].title, "Hello");
  EXPECT_EQ(center.added()[0].body, "there");
}

// A capital letter, an empty name after the colon and a trailing space each miss. The error
// repeats the name as it was sent, space included.
TEST_F(NotificationCommands, PageInterfaceNamesAreExact) {
  for (std::string_view name : {"notification:Notify", "notification:", "notification:is_permission_granted "})
    EXPECT_EQ(call(name), fail("Command " + std::string(name) + " not found")) << name;
  // Neighbouring names belong to their own rows.
  center.set_status(2);
  // This name differs from the page interface only in its underscore and wording, and must still
  // reach its own row.
  EXPECT_EQ(call("notification_permission_granted"), "true");
  EXPECT_EQ(call("shell:app.name"), R"("Veltro")");
}

// The whole interface through its rows, in the order a page would use it: what each answers, in JSON.
TEST_F(NotificationCommands, ChannelsActionTypesAndNotificationsAsThePageSeesThem) {
  // The steps share one service, so their order matters: the channel `calls` has to exist before
  // `n1` names it. `n2` carries a time in the year 2100 (milliseconds since 1970), so it is listed
  // as pending and not as active. Cancelling accepts an id it does not know.
  const struct {
    std::string name, args;
    app::Answer answer;
  } steps[] = {
      {"notification:channels", "{}", "[]"},
      {"notification:create_channel", R"({"id":"calls","name":"Calls","importance":"high","sound":false})", "null"},
      {"notification:create_channel", R"({"id":"news","name":"News"})", "null"},
      {"notification:channels", "{}",
       R"([{"id":"calls","name":"Calls","importance":"high","sound":false},)"
       R"({"id":"news","name":"News","importance":"default","sound":true}])"},
      {"notification:register_action_types",
       R"({"types":[{"id":"call","actions":[{"id":"accept","title":"Accept"},{"id":"decline","title":"Decline"}]}]})",
       "null"},
      {"notification:show",
       R"({"id":"n1","title":"Anna","body":"is calling","channelId":"calls","actionTypeId":"call"})", "null"},
      {"notification:show", R"({"id":"n2","title":"Later","at":4102444800000})", "null"},
      {"notification:show", R"({"id":"n3","title":"Now","body":null,"channelId":null,"at":null})", "null"},
      {"notification:active", "{}",
       R"([{"id":"n1","title":"Anna","body":"is calling","channelId":"calls","actionTypeId":"call","at":null},)"
       R"({"id":"n3","title":"Now","body":"","channelId":null,"actionTypeId":null,"at":null}])"},
      {"notification:pending", "{}",
       R"([{"id":"n2","title":"Later","body":"","channelId":null,"actionTypeId":null,"at":4102444800000}])"},
      {"notification:cancel", R"({"ids":["n2","unknown"]})", "null"},
      {"notification:pending", "{}", "[]"},
      {"notification:remove", R"({"ids":["n3"]})", "null"},
      {"notification:active", "{}",
       R"([{"id":"n1","title":"Anna","body":"is calling","channelId":"calls","actionTypeId":"call","at":null}])"},
      {"notification:remove_channel", R"({"id":"news"})", "null"},
      {"notification:channels", "{}", R"([{"id":"calls","name":"Calls","importance":"high","sound":false}])"},
  };
  // A failed step does not stop the loop, so one wrong answer may bring further failures in the
  // steps that build on it.
  for (const auto& step : steps) EXPECT_EQ(call(step.name, step.args), step.answer) << step.name << " " << step.args;
  center.settle();
  // Three notifications were shown but two reached the centre, because `n2` was cancelled while it
  // was still pending.
  ASSERT_EQ(center.added().size(), 2u);
  // What the page registered is carried over to the notification: importance `high` becomes
  // critical urgency, `sound: false` makes it silent, and the type `call` brings its two actions.
  EXPECT_EQ(center.added()[0].urgency, platform::Urgency::critical);
  EXPECT_TRUE(center.added()[0].silent);
  EXPECT_EQ(center.added()[0].actions.size(), 2u);
  // The centre sees page ids with the prefix `page:`. There is one removal, for `n3`; cancelling
  // the pending `n2` added none.
  EXPECT_EQ(center.removed(), (std::vector<std::vector<std::string>>{{"page:n3"}}));
}

TEST_F(NotificationCommands, InterfaceArgumentsAreCheckedBeforeAnyWork) {
  // Wrong shapes get the argument error with key and command, while values of the right type that
  // cannot be used get a plain text. The time limit is that of signed 64-bit nanoseconds:
  // 9223372036855 ms is 9223372036855000000 ns, just over the largest value 9223372036854775807.
  // The next case is the largest unsigned 64-bit number, which must be refused and not wrap round.
  const struct {
    std::string name, args, error;
  } cases[] = {
      {"notification:show", R"({"title":"t"})", fakes::missing_key("id", "notification:show")},
      {"notification:show", R"({"id":"n"})", fakes::missing_key("title", "notification:show")},
      {"notification:show", R"({"id":"n","title":"t","at":-5})",
       fakes::invalid_args("at", "notification:show", "invalid type: number `-5`, expected an unsigned integer")},
      {"notification:show", R"({"id":"n","title":"t","at":9223372036855})",
       "a notification's time lies past the year 2262"},
      {"notification:show", R"({"id":"n","title":"t","at":18446744073709551615})",
       "a notification's time lies past the year 2262"},
      {"notification:show", R"({"id":"n","title":"t","channelId":3})",
       fakes::invalid_args("channelId", "notification:show", "invalid type: number `3`, expected a string")},
      {"notification:show", R"({"id":"n","title":"t","channelId":"none"})", "unknown notification channel: none"},
      {"notification:cancel", "{}", fakes::missing_key("ids", "notification:cancel")},
      {"notification:remove", R"({"ids":"n1"})",
       fakes::invalid_args("ids", "notification:remove", "invalid type: string, expected an array of strings")},
      {"notification:create_channel", R"({"id":"c","name":"C","importance":"urgent"})",
       "unknown importance: urgent (low, default or high)"},
      {"notification:create_channel", R"({"id":"c","name":"C","sound":"yes"})",
       fakes::invalid_args("sound", "notification:create_channel", "invalid type: string, expected a boolean")},
      {"notification:remove_channel", R"({"id":"none"})", "unknown notification channel: none"},
      {"notification:register_action_types", R"({"types":[{"id":"t","actions":[{"id":"a"}]}]})",
       fakes::missing_key("types[0].actions[0].title", "notification:register_action_types")},
      {"notification:register_action_types", R"({"types":[{"id":"t","actions":[{"id":"default","title":"Open"}]}]})",
       "the action id `default` is kept for a click on the notification"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args), fail(c.error)) << c.name << " " << c.args;
  center.settle();
  // None of the refused calls may leave a trace: no notification was added, and the refused
  // `create_channel` calls left no channel.
  EXPECT_TRUE(center.added().empty());
  EXPECT_EQ(call("notification:channels"), "[]");
}

}  // namespace
}  // namespace veltro::notifications
