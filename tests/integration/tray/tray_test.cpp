// The tray backend on a private session bus, with a fake StatusNotifierWatcher: registration by the
// item's own name, its properties on both of its names, the menu's layout and its clicks, alone and in a
// group, registration again after the watcher restarts, and a bus without any watcher; and a page's item,
// made through the command registry, whose click and menu choice reach the page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "bus_fixture.h"
#include "linux/tray/linux_tray.h"
#include "platform/menu_model.h"
#include "shell/tray_icons.h"

namespace veltro::linux_backend {
namespace {

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment and deletes it.
const auto* const bus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

// The connection's own bus name, which the tray's objects answer on too because the tray uses this
// same shared connection.
std::string unique_name() {
  g_ptr<GDBusConnection> shared{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
  return g_dbus_connection_get_unique_name(shared.get());
}

// The serial starts again at 1 with a new tray, which is why most tests ask for item 1. This works
// because an item releases its name when it goes, although the connection stays open.
std::string item_name(int serial) {
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(serial);
}

// The icon is 2 by 1 pixels at four bytes each, hence eight bytes. The menu's entries are numbered
// from 1 in order and the separator takes a number as well, so "stop" is 3 and the disabled entry
// is 4.
platform::TrayItemState recording_state() {
  platform::TrayItemState state;
  state.title = "Veltro";
  state.tooltip = "Recording 0:05";
  state.icon = {2, 1, {0xff, 0x10, 0x20, 0x30, 0x80, 0x01, 0x02, 0x03}};
  state.menu = {{{.id = "show", .text = "Show Veltro"},
                 {.separator = true},
                 {.id = "stop", .text = "Stop and save"},
                 {.id = "off", .text = "Disabled", .enabled = false}}};
  return state;
}

struct Seen {
  int activated = 0;
  std::vector<std::string> chosen;
};

// The callbacks keep a reference to the record, so it must outlive the item; the tests declare it
// first. The id is a view and is copied into the list.
platform::TrayEvents recording_events(Seen& seen) {
  return {[&seen] { ++seen.activated; }, [&seen](std::string_view id) { seen.chosen.emplace_back(id); }};
}

TEST(Tray, RegistersAndAnswersOnBothNames) {
  FakeWatcher watcher(true);
  auto tray = make_tray();
  Seen seen;
  auto item = tray->add(recording_state(), recording_events(seen));
  EXPECT_TRUE(item->shown());
  // The item already counts as shown before this wait, but its registration reaches the watcher on
  // another thread, so the list has to be polled.
  ASSERT_TRUE(run_until([&] { return !watcher.registered().empty(); }));
  EXPECT_THAT(watcher.registered(), ::testing::ElementsAre(item_name(1)));

  // Panels may address an item by its own name or by the connection's, so both must give the same
  // answers.
  for (const std::string& name : {item_name(1), unique_name()}) {
    const char* sni = "org.kde.StatusNotifierItem";
    EXPECT_EQ(printed(property(name, "/StatusNotifierItem", sni, "Title")), "'Veltro'") << name;
    EXPECT_EQ(printed(property(name, "/StatusNotifierItem", sni, "Status")), "'Active'") << name;
    EXPECT_EQ(printed(property(name, "/StatusNotifierItem", sni, "ToolTip")), "('', [], 'Veltro', 'Recording 0:05')")
        << name;
    EXPECT_EQ(printed(property(name, "/StatusNotifierItem", sni, "IconPixmap")),
              "[(2, 1, [0xff, 0x10, 0x20, 0x30, 0x80, 0x01, 0x02, 0x03])]")
        << name;
    EXPECT_EQ(printed(property(name, "/StatusNotifierItem", sni, "Menu")), "'/MenuBar/1'") << name;
    g_ptr<GVariant> all =
        call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", sni));
    ASSERT_TRUE(all);
    // The reply is a tuple with the dictionary of properties as its one child; the entries are
    // counted inside that child, not in the tuple.
    g_ptr<GVariant> properties{g_variant_get_child_value(all.get(), 0)};
    EXPECT_EQ(g_variant_n_children(properties.get()), 15u) << name;
  }

  platform::TrayItemState hidden = recording_state();
  // Hiding makes the item passive but doesn't take it off the bus: it still answers, and with the
  // new title.
  hidden.visible = false;
  hidden.title = "Paused";
  item->update(hidden);
  EXPECT_EQ(printed(property(item_name(1), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Status")),
            "'Passive'");
  EXPECT_EQ(printed(property(item_name(1), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Title")), "'Paused'");
}

TEST(Tray, TheMenuIsLaidOutAndItsClicksAndActivationArrive) {
  FakeWatcher watcher(true);
  auto tray = make_tray();
  Seen seen;
  auto item = tray->add(recording_state(), recording_events(seen));
  const std::string name = item_name(1);
  // Asks for the tree from root 0 without a depth limit, and with an empty list of names so that
  // no property is filtered out. The first number of the reply is the menu's revision.
  g_ptr<GVariant> layout = call(name, "/MenuBar/1", "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  EXPECT_EQ(printed(layout),
            "(1, (0, {'children-display': <'submenu'>}, [<(1, {'label': <'Show Veltro'>}, @av [])>, "
            "<(2, {'type': <'separator'>}, @av [])>, <(3, {'label': <'Stop and save'>}, @av [])>, "
            "<(4, {'label': <'Disabled'>, 'enabled': <false>}, @av [])>]))");
  EXPECT_EQ(printed(property(name, "/MenuBar/1", "com.canonical.dbusmenu", "Version")), "3");

  // Number 3 is "stop"; 2 is the separator, 4 is disabled, 0 is the root and 99 doesn't exist. The
  // calls pass no error variable, so even the ones without effect must be answered without an
  // error.
  for (int id : {3, 2, 4, 0, 99})  // only the enabled item is a choice
    call(name, "/MenuBar/1", "com.canonical.dbusmenu", "Event",
         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  // Entry 1 is enabled, so this shows that the kind of event matters as well as the number.
  call(name, "/MenuBar/1", "com.canonical.dbusmenu", "Event",
       g_variant_new("(isvu)", 1, "hovered", g_variant_new_int32(0), 0u));
  call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10));
  ASSERT_TRUE(run_until([&] { return seen.activated == 1 && !seen.chosen.empty(); }));
  // Runs what is still queued, so that a wrong second choice would be in the list before it is
  // checked.
  run_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_THAT(seen.chosen, ::testing::ElementsAre("stop"));

  // A changed menu is a new revision.
  platform::TrayItemState changed = recording_state();
  // The new entry is numbered 1 again and the revision goes from 1 to 2, which tells a panel that
  // its old numbers no longer hold.
  changed.menu = {{{.id = "resume", .text = "Resume"}}};
  item->update(changed);
  layout = call(name, "/MenuBar/1", "com.canonical.dbusmenu", "GetLayout",
                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  EXPECT_EQ(printed(layout), "(2, (0, {'children-display': <'submenu'>}, [<(1, {'label': <'Resume'>}, @av [])>]))");

  // Gone: its name is released and nothing of it answers.
  item.reset();
  std::string error;
  // A failure is expected here, so the error variable is passed. The name has no owner any more,
  // so the bus itself answers.
  call(name, "/MenuBar/1", "com.canonical.dbusmenu", "GetLayout",
       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), &error);
  EXPECT_EQ(error, "org.freedesktop.DBus.Error.ServiceUnknown");
}

// A panel may send its clicks in groups: each event acts as it would alone, and the numbers of no item
// come back as the answer.
TEST(Tray, AGroupOfEventsActsAsEachEventAloneAndNamesTheUnknownNumbers) {
  FakeWatcher watcher(true);
  auto tray = make_tray();
  Seen seen;
  auto item = tray->add(recording_state(), recording_events(seen));
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  // Of these, 3 is the one choice. Numbers 4 and 2 have no effect but do exist, so they aren't in
  // the answer; 99 is the one number reported back.
  const std::pair<int, const char*> sent[] = {
      {3, "clicked"}, {4, "clicked"}, {2, "clicked"}, {99, "clicked"}, {1, "hovered"}};
  for (const auto& [id, kind] : sent) g_variant_builder_add(&events, "(isvu)", id, kind, g_variant_new_int32(0), 0u);
  // The "@" inserts the finished array as it stands, instead of building it from separate
  // arguments.
  g_ptr<GVariant> answer = call(item_name(1), "/MenuBar/1", "com.canonical.dbusmenu", "EventGroup",
                                g_variant_new("(@a(isvu))", g_variant_builder_end(&events)));
  EXPECT_EQ(printed(answer), "([99],)");
  ASSERT_TRUE(run_until([&] { return !seen.chosen.empty(); }));
  run_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_THAT(seen.chosen, ::testing::ElementsAre("stop"));
}

TEST(Tray, ItemsRegisterAgainWhenTheWatcherRestarts) {
  // Built in place because a watcher owns a thread and a mutex and can't be moved. The optional
  // lets the test end it and start another in the same variable.
  std::optional<FakeWatcher> watcher(std::in_place, true);
  auto tray = make_tray();
  Seen seen;
  auto first = tray->add(recording_state(), recording_events(seen));
  auto second = tray->add(recording_state(), recording_events(seen));
  ASSERT_TRUE(run_until([&] { return watcher->registered().size() == 2; }));
  watcher.reset();
  // The loss of the name reaches the tray as a bus signal, so the main context has to run before
  // the tray knows.
  ASSERT_TRUE(run_until([&] { return !tray->has_host(); }));
  EXPECT_FALSE(first->shown());

  watcher.emplace(true);
  // The new watcher starts with an empty list, so a size of 2 proves that both items registered
  // afresh. The host is a separate condition, as the tray may learn of it at another moment.
  ASSERT_TRUE(run_until([&] { return watcher->registered().size() == 2 && tray->has_host(); }));
  // Either item may register first after a restart, so the order is left open.
  EXPECT_THAT(watcher->registered(), ::testing::UnorderedElementsAre(item_name(1), item_name(2)));
  EXPECT_TRUE(second->shown());
}

TEST(Tray, WithoutAWatcherItemsExistUnshownAndSaySoOnce) {
  ::testing::internal::CaptureStderr();
  auto tray = make_tray();
  Seen seen;
  auto first = tray->add(recording_state(), recording_events(seen));
  auto second = tray->add(recording_state(), recording_events(seen));
  EXPECT_FALSE(first->shown());
  EXPECT_FALSE(tray->has_host());
  // The item is still on the bus for a host that comes later.
  EXPECT_EQ(printed(property(item_name(2), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Title")), "'Veltro'");
  // The capture ends before a watcher starts, so the text covers two items added without one, and
  // still holds a single notice.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[veltro] tray: no tray host on the session bus (no StatusNotifierWatcher with a host); tray items are not "
            "shown\n");

  FakeWatcher watcher(false);  // a watcher, but no panel shows its items
  // Moves ownership of the same tray. The two items made from it stay alive and are the ones that
  // register with the new watcher.
  auto tray_with_watcher_only = std::move(tray);
  ASSERT_TRUE(run_until([&] { return watcher.registered().size() == 2; }));
  // Registration alone isn't enough: this watcher answers false when asked whether a host is
  // registered.
  EXPECT_FALSE(tray_with_watcher_only->has_host());
}

// The registry's rows on this tray, called by one page document of window "main".
class PageRows {
 public:
  // Takes the application fixture's parts for the command context but puts in the given tray, so
  // page commands reach the real backend. The tray is held by reference and must outlive this
  // object.
  explicit PageRows(platform::Tray& tray)
      : table_(app::CommandContext{app.shell, app.identity, app.recorder, *app.input, app.notifications,
                                   app.device_activity, app.resources.table(), app.page_notifications, tray}) {}

  app::Answer call(std::string_view name, std::string_view args) {
    // The initial failure remains if the command doesn't answer before handle() returns, so a late
    // answer shows up as a mismatch.
    app::Answer answer = fail("no answer");
    table_.handle(name, args, page, [&](app::Answer given) { answer = std::move(given); });
    return answer;
  }

  const platform::CallingDocument page{"main", "page", "http://localhost:3000/"};
  fakes::AppFixture app;

 private:
  // Declared after the fixture because it is built from the fixture's parts, and so is destroyed
  // before them.
  app::CommandTable table_;
};

TEST(Tray, APagesItemShowsItsStateAndItsClickAndMenuChoiceReachThePage) {
  FakeWatcher watcher(true);
  auto tray = make_tray();
  PageRows rows(*tray);
  ASSERT_EQ(
      rows.call("shell:menu.create", R"({"items":[{"id":"show","text":"Show Veltro"},{"id":"stop","text":"Stop"}]})"),
      "1");
  // The page's menus and tray items draw their ids from one sequence: the menu got 1, so the item
  // gets 2. The "menu":1 here links the two.
  ASSERT_EQ(rows.call("shell:tray.create", R"({"icon":"veltro","title":"Veltro","tooltip":"Ready","menu":1})"),
            R"({"id":2,"shown":true})");
  // The bus serial is separate from the page's id: the page knows the item as 2, but it is the
  // tray's first, so its name ends in 1.
  const std::string name = item_name(1);
  ASSERT_TRUE(run_until([&] { return !watcher.registered().empty(); }));
  const char* sni = "org.kde.StatusNotifierItem";
  EXPECT_EQ(printed(property(name, "/StatusNotifierItem", sni, "ToolTip")), "('', [], 'Veltro', 'Ready')");
  ASSERT_EQ(rows.call("shell:tray.set_title", R"({"id":2,"title":"Recording"})"), "null");
  EXPECT_EQ(printed(property(name, "/StatusNotifierItem", sni, "Title")), "'Recording'");
  // Changes the menu by the page's id for it, not through the tray item. The item on the bus
  // follows, with revision 2 in the layout below.
  ASSERT_EQ(rows.call("shell:menu.set_item", R"({"id":1,"item":"stop","changes":{"text":"Stop and save"}})"), "null");
  EXPECT_EQ(printed(call(name, "/MenuBar/1", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)))),
            "(2, (0, {'children-display': <'submenu'>}, [<(1, {'label': <'Show Veltro'>}, @av [])>, "
            "<(2, {'label': <'Stop and save'>}, @av [])>]))");

  // The panel: a click on the item, then "Stop and save" from its menu.
  call(name, "/StatusNotifierItem", sni, "Activate", g_variant_new("(ii)", 10, 10));
  // There is no separator in this menu, so "stop" is number 2, unlike in the tests above where it
  // is 3.
  call(name, "/MenuBar/1", "com.canonical.dbusmenu", "Event",
       g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u));
  auto& events = rows.app.shell.emitted_to_documents;
  // Both events are delivered through the main context after the calls have been answered, so they
  // are waited for together.
  ASSERT_TRUE(run_until([&] { return events.size() == 2; }));
  using Event = fakes::TestShell::DocumentEvent;
  EXPECT_THAT(events,
              ::testing::ElementsAre(Event{"main", "page", "tray://activated", R"({"tray":2})"},
                                     Event{"main", "page", "menu://chosen", R"({"menu":1,"item":"stop","tray":2})"}));

  // The page navigates away: its item leaves the bus.
  rows.app.shell.navigate_away("main", "page");
  std::string error;
  call(name, "/MenuBar/1", "com.canonical.dbusmenu", "GetLayout",
       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), &error);
  EXPECT_EQ(error, "org.freedesktop.DBus.Error.ServiceUnknown");
}

TEST(Tray, WithoutAHostThePageIsToldItsItemIsNotShown) {
  ::testing::internal::CaptureStderr();
  auto tray = make_tray();
  PageRows rows(*tray);
  // No menu was made before, so the item gets id 1. Creation succeeds without a host, and "shown"
  // tells the page that nobody displays the item.
  EXPECT_EQ(rows.call("shell:tray.create", R"({"icon":"veltro"})"), R"({"id":1,"shown":false})");
  // Asking for visibility doesn't change that answer: "shown" reports what a host displays, not
  // what the page has asked for.
  EXPECT_EQ(rows.call("shell:tray.set_visible", R"({"id":1,"visible":true})"), R"({"id":1,"shown":false})");
  // Two commands touched the item without a host, and still one line was written.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[veltro] tray: no tray host on the session bus (no StatusNotifierWatcher with a host); tray items are not "
            "shown\n");
}

}  // namespace
}  // namespace veltro::linux_backend
