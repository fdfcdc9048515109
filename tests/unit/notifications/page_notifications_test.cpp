// The page's notification interface on a fake service and a clock the test moves: what each request
// shows, what is refused, scheduling on the shell's timers, the user's choices and dismissals, removal,
// and channels kept across instances.
#include "notifications/page_notifications.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_notifications.h"
#include "temp_state_dir.h"
#include "test_shell.h"

namespace veltro::notifications {
namespace {

using namespace std::chrono_literals;

// Everything here is built and checked on the test's thread, which is the main thread for the
// shell. What the service reports from its own thread takes effect once the main loop has run,
// which is what drain is for.
class PageNotificationsTest : public ::testing::Test {
 protected:
  // Runs what the service's thread has sent to the main thread so far.
  void drain() {
    // First lets the service's thread finish, so that its jobs are in the main queue before the
    // marker below is added.
    center.settle();
    bool done = false;
    // Posted from a second thread because a job given on the main thread would run in place, ahead
    // of the waiting ones. Queued last, it sets done after the jobs sent before it have run.
    std::thread([&] { (void)shell.run_on_main_thread([&] { done = true; }); }).join();
    shell.inner().run_until([&] { return done; });
  }

  std::vector<std::string> active_ids() const {
    std::vector<std::string> out;
    for (const auto& notice : page.active()) out.push_back(notice.id);
    return out;
  }

  // Without a time the notice is shown at once; with one in the future it is kept until then.
  // Channel and action type stay unset unless a test fills them in.
  NoticeRequest notice(std::string id, std::optional<TimePoint> at = std::nullopt) {
    return {.owner = owner,
            .id = std::move(id),
            .title = "Title",
            .body = "Body",
            .channel = {},
            .action_type = {},
            .at = at};
  }

  // The label names the window and the token the document in it; both decide where the events of a
  // notice go.
  const platform::CallingDocument owner{.label = "main", .token = "document-1", .url = "http://127.0.0.1:3000/"};
  fakes::TempStateDir state;
  fakes::TestShell shell;
  fakes::FakeUserNotifications center;
  // 24 * 365 * 56 is 490,560 hours, or 1,766,016,000 seconds after the epoch. The identifier
  // expected of the short form is this value in milliseconds, so changing it breaks that test.
  TimePoint now = TimePoint(std::chrono::hours(24 * 365 * 56));
  // Declared last because it uses the shell, the center and the clock above: it is built after
  // them and destroyed before them. The clock reads now through this, so a test moves time by
  // changing the member.
  PageNotifications page{shell, center, channels_file(), [this] { return now; }};
};

TEST_F(PageNotificationsTest, ARequestCarriesItsChannelAndActionType) {
  ASSERT_TRUE(page.create_channel({"calls", "Calls", Importance::high, false}));
  ASSERT_TRUE(page.register_action_types({{"call", {{"accept", "Accept"}, {"decline", "Decline"}}}}));
  auto full = notice("n1");
  full.channel = "calls";
  full.action_type = "call";
  ASSERT_TRUE(page.show(full));
  ASSERT_TRUE(page.show(notice("n2")));

  const auto added = center.added();
  ASSERT_EQ(added.size(), 2u);
  // The prefix sets the page's notices apart from others in the same service; the page itself sees
  // the bare id, as active_ids shows.
  EXPECT_EQ(added[0].identifier, "page:n1");
  EXPECT_EQ(added[0].title, "Title");
  EXPECT_EQ(added[0].body, "Body");
  EXPECT_EQ(added[0].actions,
            (std::vector<platform::NotificationAction>{{"accept", "Accept"}, {"decline", "Decline"}}));
  EXPECT_TRUE(added[0].clickable);
  // Both values come from the channel "calls": high importance becomes critical urgency, and the
  // false in its last field becomes silent.
  EXPECT_EQ(added[0].urgency, platform::Urgency::critical);
  EXPECT_TRUE(added[0].silent);
  // Without a channel the server's defaults hold; a click still reaches the page.
  EXPECT_TRUE(added[1].actions.empty());
  EXPECT_TRUE(added[1].clickable);
  EXPECT_EQ(added[1].urgency, std::nullopt);
  EXPECT_FALSE(added[1].silent);
  EXPECT_EQ(active_ids(), (std::vector<std::string>{"n1", "n2"}));

  // The same id again replaces the active one in place.
  auto again = notice("n1");
  again.title = "Updated";
  ASSERT_TRUE(page.show(again));
  EXPECT_EQ(active_ids(), (std::vector<std::string>{"n1", "n2"}));
  EXPECT_EQ(page.active()[0].title, "Updated");
  // The new request replaces the old one whole: it names no channel, so the earlier "calls" is
  // gone rather than carried over.
  EXPECT_EQ(page.active()[0].channel, std::nullopt);
}

TEST_F(PageNotificationsTest, RefusalsLeaveEverythingAsItWas) {
  // Registered first so that the refused registrations below have something they could wrongly
  // replace or add to.
  ASSERT_TRUE(page.register_action_types({{"call", {{"accept", "Accept"}}}}));
  const struct {
    const char* what;
    NoticeRequest request;
    const char* error;
  } shows[] = {
      {"no id", notice(""), "a notification needs an id"},
      {"long id", notice(std::string(201, 'i')), "a notification's id holds at most 200 bytes"},
      {"unknown channel",
       {.owner = owner, .id = "n", .title = "t", .body = "", .channel = "nope", .action_type = {}, .at = {}},
       "unknown notification channel: nope"},
      {"unknown action type",
       {.owner = owner, .id = "n", .title = "t", .body = "", .channel = {}, .action_type = "nope", .at = {}},
       "unknown notification action type: nope"},
  };
  for (const auto& c : shows) EXPECT_EQ(page.show(c.request), fail(c.error)) << c.what;

  using Types = std::vector<ActionType>;
  // Nine equal actions break two rules, the limit of 8 and the ban on repeated ids. The expected
  // text is the one about the limit, so the count has to be checked before the repeats.
  const std::vector<platform::NotificationAction> nine(9, {"a", "A"});
  const struct {
    const char* what;
    Types types;
    std::string error;
  } registrations[] = {
      {"no type id", {{"", {}}}, "a notification action type needs an id"},
      {"no action id", {{"t", {{"", "A"}}}}, "a notification action needs an id"},
      {"the click's id",
       {{"t", {{"default", "Open"}}}},
       "the action id `default` is kept for a click on the notification"},
      {"no title", {{"t", {{"a", ""}}}}, "the action a needs a title"},
      {"twice", {{"t", {{"a", "A"}, {"a", "B"}}}}, "the action type t names a twice"},
      {"too many actions", {{"t", nine}}, "an action type holds at most 8 actions"},
      {"a bad one among good ones", {{"ok", {{"a", "A"}}}, {"t", {{"", "A"}}}}, "a notification action needs an id"},
  };
  for (const auto& c : registrations) EXPECT_EQ(page.register_action_types(c.types), fail(c.error)) << c.what;
  Types many;
  // These 64 types would fit by themselves, but "call" is already registered and counts too, which
  // makes 65.
  for (std::size_t i = 0; i < max_action_types; ++i) many.push_back({"t" + std::to_string(i), {}});
  EXPECT_EQ(page.register_action_types(many), fail("too many notification action types (at most 64)"));

  // The "ok" type from the last refused case must be missing here as well, although it was valid
  // and came before the bad one.
  ASSERT_EQ(page.action_types().size(), 1u) << "all or none";
  EXPECT_EQ(page.action_types()[0].id, "call");
  EXPECT_EQ(page.create_channel({"", "Calls"}), fail("a notification channel needs an id"));
  EXPECT_EQ(page.remove_channel("nope"), fail("unknown notification channel: nope"));
  EXPECT_TRUE(page.channels().empty());
  center.settle();
  EXPECT_TRUE(center.added().empty());
  EXPECT_TRUE(page.active().empty());
}

TEST_F(PageNotificationsTest, ScheduledNoticesWaitForTheirTimeOnTheShellsTimer) {
  ASSERT_TRUE(page.show(notice("later", now + 90s)));
  ASSERT_TRUE(page.show(notice("cancelled", now + 100s)));
  ASSERT_TRUE(page.show(notice("past", now - 1s))) << "a time gone by shows at once";
  ASSERT_EQ(center.added().size(), 1u);
  EXPECT_EQ(center.added()[0].identifier, "page:past");
  ASSERT_EQ(page.pending().size(), 2u);
  EXPECT_EQ(page.pending()[0].id, "later");
  ASSERT_EQ(shell.timers.size(), 1u) << "one timer, for the earliest";
  // The notice is 90 seconds away, further than max_wait, so the timer is set for the cap and has
  // to look again when it fires.
  EXPECT_EQ(shell.timers.begin()->second.delay, max_wait);

  // The unknown id is passed over without stopping the other from being cancelled. "later" was the
  // earliest before and still is.
  page.cancel({"cancelled", "unknown"});
  ASSERT_EQ(page.pending().size(), 1u);
  // With 60 of the 90 seconds gone, the timer finds nothing due and must start another for the
  // remaining 30.
  now += 60s;
  ASSERT_TRUE(shell.fire_timer());
  EXPECT_EQ(center.added().size(), 1u) << "not due yet";
  ASSERT_EQ(shell.timers.size(), 1u);
  EXPECT_EQ(shell.timers.begin()->second.delay, 30s);

  now += 30s;
  ASSERT_TRUE(shell.fire_timer());
  // The service answers on its own thread, and a scheduled notice becomes active only when that
  // answer has been handled on the main thread.
  drain();
  ASSERT_EQ(center.added().size(), 2u);
  EXPECT_EQ(center.added()[1].identifier, "page:later");
  EXPECT_TRUE(page.pending().empty());
  EXPECT_TRUE(shell.timers.empty());
  EXPECT_EQ(active_ids(), (std::vector<std::string>{"past", "later"}));

  // Shown now, a notice with a pending one's id replaces it; the timer goes with it.
  ASSERT_TRUE(page.show(notice("n", now + 1h)));
  ASSERT_TRUE(page.show(notice("n")));
  EXPECT_TRUE(page.pending().empty());
  EXPECT_TRUE(shell.timers.empty());

  // A scheduled notice the service refuses does not become active.
  ASSERT_TRUE(page.show(notice("refused", now + 1s)));
  // Set after show has accepted the notice for later, so the refusal comes when the timer fires
  // and shows only in the active list staying as it was.
  center.set_add_error("server gone");
  now += 1s;
  ASSERT_TRUE(shell.fire_timer());
  drain();
  EXPECT_EQ(active_ids(), (std::vector<std::string>{"past", "later", "n"}));
}

TEST_F(PageNotificationsTest, ChoicesReachThePageAndAClickBringsTheWindowForward) {
  auto window = std::make_shared<fakes::FakeWindow>();
  // Registered under the owner's label, which is how a click finds the window to bring forward.
  shell.windows["main"] = window;
  ASSERT_TRUE(page.register_action_types({{"call", {{"accept", "Accept"}}}}));
  auto with_buttons = notice("n1");
  with_buttons.action_type = "call";
  ASSERT_TRUE(page.show(with_buttons));
  // Another document (the page after a reload) shows the second: its events go to it alone.
  auto from_other = notice("n\"2");
  from_other.owner.token = "document-2";
  ASSERT_TRUE(page.show(from_other));

  center.choose("page:n1", "accept");
  center.choose("page:n\"2", "default");
  center.choose("call-recording-reminder-1", "default");  // not the page's
  // This id has the page's prefix but belongs to no active notice, so the prefix alone is not
  // enough for an event to be sent.
  center.choose("page:never-shown", "accept");
  drain();
  using Sent = fakes::TestShell::DocumentEvent;
  // Each event goes to the window and token of the document that showed the notice. The quote in
  // the second id must arrive escaped, or the payload would not be valid JSON.
  EXPECT_EQ(shell.emitted_to_documents,
            (std::vector<Sent>{{"main", "document-1", "notification://action",
                                R"({"id":"n1","actionTypeId":"call","actionId":"accept"})"},
                               {"main", "document-2", "notification://click", R"({"id":"n\"2"})"}}));
  EXPECT_TRUE(shell.emitted.empty()) << "no other document hears of them";
  // Two choices were passed on but the window came forward once: for the click, not for the
  // "accept" button.
  EXPECT_EQ(window->shown, 1);
  EXPECT_EQ(window->unminimized, 1);
  EXPECT_EQ(window->focus_requests, 1);

  // Dismissed by the user: no longer active, and a late report about it is not passed on.
  center.dismiss("page:n1");
  center.choose("page:n1", "accept");
  drain();
  EXPECT_EQ(active_ids(), std::vector<std::string>{"n\"2"});
  EXPECT_EQ(shell.emitted_to_documents.size(), 2u);
}

// The short form: no permission request before showing, no log lines, and none of the page's
// notifications with ids.
TEST_F(PageNotificationsTest, TheShortFormAddsWithoutAskingOrLogging) {
  // With this status is_permission_granted is false, as checked below, yet notify still hands its
  // notification to the service.
  center.set_status(0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(page.notify("Hello", "there"), Status{});
  center.set_add_error("refused");
  EXPECT_EQ(page.notify("t", "b"), fail("refused"));
  // Counted before request_permission is called, so that the number speaks for notify alone.
  EXPECT_EQ(center.authorization_calls(), 0);
  EXPECT_EQ(page.is_permission_granted(), false);
  EXPECT_EQ(page.request_permission(), "granted");
  // Must come before the captured output is read, so that a line logged from the service's thread
  // would be caught too.
  center.settle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto added = center.added();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].identifier, "notification-1766016000000") << "the milliseconds of the clock";
  EXPECT_EQ(added[0].title, "Hello");
  EXPECT_EQ(added[0].body, "there");
  EXPECT_TRUE(page.active().empty());
}

TEST_F(PageNotificationsTest, RemovingAsksTheServiceForTheActiveOnesOnly) {
  ASSERT_TRUE(page.show(notice("a")));
  ASSERT_TRUE(page.show(notice("b")));
  ASSERT_TRUE(page.show(notice("pending", now + 1h)));
  EXPECT_TRUE(page.remove({"nope", "pending"})) << "nothing active to remove";
  center.set_remove_error("server gone");
  // A failed removal leaves the notice active, so the page can try again.
  EXPECT_EQ(page.remove({"a"}), fail("server gone"));
  EXPECT_EQ(active_ids(), (std::vector<std::string>{"a", "b"}));
  center.set_remove_error(std::nullopt);
  EXPECT_TRUE(page.remove({"b", "a", "nope"}));
  // One call carries both ids, in the order of the active list rather than of the request, and
  // without the unknown one. The failed attempt before it is not recorded.
  EXPECT_EQ(center.removed(), (std::vector<std::vector<std::string>>{{"page:a", "page:b"}}));
  EXPECT_TRUE(page.active().empty());
  EXPECT_EQ(page.pending().size(), 1u) << "removing is for what is shown; cancelling for what waits";
}

TEST_F(PageNotificationsTest, ChannelsAreKeptAcrossInstances) {
  ASSERT_TRUE(page.create_channel({"calls", "Calls", Importance::high, false}));
  ASSERT_TRUE(page.create_channel({"digest", "Digest", Importance::low, true}));
  ASSERT_TRUE(page.create_channel({"calls", "Incoming calls", Importance::normal, true}));  // replaced in place
  ASSERT_TRUE(page.remove_channel("digest"));
  const std::vector<Channel> expected{{"calls", "Incoming calls", Importance::normal, true}};
  EXPECT_EQ(page.channels(), expected);
  {
    fakes::FakeUserNotifications other_center;
    // A second instance on the same file stands for the next run of the application: it has to
    // read back what the first one wrote, including the replacement and the removal.
    PageNotifications next_run(shell, other_center, channels_file(), [this] { return now; });
    EXPECT_EQ(next_run.channels(), expected);
  }
  // Starts at 1 because "calls" already takes one place: 63 more make 64, and the next is refused.
  for (std::size_t i = 1; i < max_channels; ++i) ASSERT_TRUE(page.create_channel({"c" + std::to_string(i), "C"}));
  EXPECT_EQ(page.create_channel({"one more", "C"}), fail("too many notification channels (at most 64)"));

  // Without a state folder the channels cannot be kept: changes are refused with the reason.
  fakes::FakeUserNotifications other_center;
  // The error takes the place of the path. Construction still succeeds, the list is empty, and the
  // stored reason comes back from each attempt to change a channel.
  PageNotifications homeless(shell, other_center, Result<std::filesystem::path>(fail("HOME is not set")),
                             [this] { return now; });
  EXPECT_TRUE(homeless.channels().empty());
  EXPECT_EQ(homeless.create_channel({"calls", "Calls"}), fail("HOME is not set"));
}

}  // namespace
}  // namespace veltro::notifications
