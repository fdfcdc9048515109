// The desktop's theme from a settings portal on a private session bus: the portal's color-scheme is read
// at start (also in the older portals' doubly wrapped answer) and followed through SettingChanged; with
// no portal, or one without a preference, GTK's settings decide (light here: no display).
#include "linux/shell/theme_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processes.h"

namespace veltro::linux_backend {
namespace {

using platform::Theme;

// GDBus checks incoming calls against this description, so Read reaches the handler with two
// strings, and its result has to be one variant.
constexpr const char* settings_xml = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>)";

// Messages cross the bus daemon and GDBus's worker thread, so an empty queue doesn't mean that
// nothing is on its way. Fifty rounds with a 2 ms pause give at least 100 ms, which also leaves
// time for an unwanted change to show up.
void run_pending() {
  for (int i = 0; i < 50; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

// Makes a new connection per call, not the shared one, so the portal and the watcher under test
// are separate peers on the bus. The result is null if connecting fails.
g_ptr<GDBusConnection> connect_to(const std::string& address) {
  auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return g_ptr<GDBusConnection>{
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr)};
}

// The portal's Settings object, answering Read for the appearance's color-scheme with `answer`.
class FakePortal {
 public:
  FakePortal(const std::string& address, GVariant* answer) : bus_(connect_to(address)), answer_(answer) {
    // Takes ownership of the floating value, so it survives being put into a reply and can answer
    // again. The destructor gives this reference back.
    g_variant_ref_sink(answer_);
    node_ = g_dbus_node_info_new_for_xml(settings_xml, nullptr);
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
            GDBusMethodInvocation* call, gpointer self) noexcept {
          const gchar* ns = nullptr;
          const gchar* key = nullptr;
          // The "&s" format borrows the strings from the parameters: nothing to free, but they
          // must be copied before the call ends.
          g_variant_get(params, "(&s&s)", &ns, &key);
          auto* portal = static_cast<FakePortal*>(self);
          // Whatever is asked gets the same answer. The record of the questions is what lets a
          // test see that the right key was read.
          portal->reads.push_back(std::string(ns) + " " + key);
          g_dbus_method_invocation_return_value(call, g_variant_new("(v)", portal->answer_));
        },
        nullptr,
        nullptr,
        {}};
    // Registered before the name is requested, so a caller that finds the name also finds the
    // object. Calls are dispatched on this thread's main context, so a Read is answered only while
    // the test runs that context.
    g_dbus_connection_register_object(bus_.get(), "/org/freedesktop/portal/desktop", node_->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_ptr<GVariant> owned{g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)};
    // Stays 0 if the request itself fails, so the check below catches that as well as a refused
    // name.
    guint32 reply = 0;
    if (owned) g_variant_get(owned.get(), "(u)", &reply);
    EXPECT_EQ(reply, 1u) << "the portal's name is taken";
  }
  // The name is free again before the next portal asks for it.
  ~FakePortal() {
    g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
    g_variant_unref(answer_);
    g_dbus_node_info_unref(node_);
  }

  // Broadcasts the signal with its value as an unsigned number in a variant. The flush sends it
  // out before returning; the watcher sees it once the test runs the main context.
  void change(const char* ns, const char* key, std::uint32_t value) {
    g_dbus_connection_emit_signal(bus_.get(), nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", ns, key, g_variant_new_uint32(value)), nullptr);
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
  }

  std::vector<std::string> reads;

 private:
  g_ptr<GDBusConnection> bus_;
  GVariant* answer_;
  GDBusNodeInfo* node_ = nullptr;
};

class ThemeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = fakes::start_session_bus(stage_);
    ASSERT_FALSE(bus_.empty());
    client_ = connect_to(bus_);
    ASSERT_TRUE(client_);
  }

  // Returns after the portal's first answer has had time to arrive, so tests can check the theme
  // straight away. The callback writes into the fixture, which outlives the watcher.
  std::unique_ptr<ThemeWatch> watch() {
    auto made = std::make_unique<ThemeWatch>(client_.get(), [this](Theme theme) { changes.push_back(theme); });
    run_pending();
    return made;
  }

  fakes::Stage stage_;
  std::string bus_;
  g_ptr<GDBusConnection> client_;
  std::vector<Theme> changes;
};

TEST_F(ThemeWatchTest, ThePortalsAnswerAtStartDecides) {
  // The answers are functions because a portal takes over and releases its value, so each case
  // needs a fresh one. Values 0 and "dark" as text express no usable preference and leave GTK's
  // light.
  const struct {
    const char* name;
    GVariant* (*answer)();
    Theme theme;
  } cases[] = {
      {"dark", [] { return g_variant_new_uint32(1); }, Theme::dark},
      {"light", [] { return g_variant_new_uint32(2); }, Theme::light},
      {"no preference", [] { return g_variant_new_uint32(0); }, Theme::light},
      {"doubly wrapped dark", [] { return g_variant_new_variant(g_variant_new_uint32(1)); }, Theme::dark},
      {"not a number", [] { return g_variant_new_string("dark"); }, Theme::light},
  };
  // The watcher is declared after the portal and so goes first. The portal's name is then released
  // before the next round requests it on the same bus.
  for (const auto& c : cases) {
    changes.clear();
    FakePortal portal(bus_, c.answer());
    auto watching = watch();
    EXPECT_EQ(portal.reads, std::vector<std::string>{"org.freedesktop.appearance color-scheme"}) << c.name;
    EXPECT_EQ(watching->theme(), c.theme) << c.name;
    // Only a change from GTK's light is told.
    EXPECT_EQ(changes, c.theme == Theme::dark ? std::vector<Theme>{Theme::dark} : std::vector<Theme>{}) << c.name;
  }
}

TEST_F(ThemeWatchTest, ChangesOfTheColorSchemeAreFollowedAndOthersIgnored) {
  FakePortal portal(bus_, g_variant_new_uint32(0));
  auto watching = watch();
  portal.change("org.freedesktop.appearance", "color-scheme", 1);
  // Both foreign changes carry 2, the value for light. A watcher that overlooked the key or the
  // namespace would turn back from dark, and the check below would show it.
  portal.change("org.freedesktop.appearance", "accent-color", 2);
  portal.change("org.gnome.desktop.interface", "color-scheme", 2);
  run_pending();
  EXPECT_EQ(watching->theme(), Theme::dark);
  // Repeating 1 while already dark isn't reported; 2 then turns to light. Five signals in this
  // test thus give two entries.
  portal.change("org.freedesktop.appearance", "color-scheme", 1);
  portal.change("org.freedesktop.appearance", "color-scheme", 2);
  run_pending();
  EXPECT_EQ(watching->theme(), Theme::light);
  EXPECT_EQ(changes, (std::vector<Theme>{Theme::dark, Theme::light}));
}

TEST_F(ThemeWatchTest, WithoutAPortalGtksSettingsDecide) {
  auto watching = watch();
  EXPECT_EQ(watching->theme(), Theme::light);
  EXPECT_TRUE(changes.empty());
  // Gone before the answer to its question: the late answer touches nothing.
  FakePortal portal(bus_, g_variant_new_uint32(1));
  // The main context isn't run between making and destroying this watcher, so its answer can't
  // have been handled yet. The portal says dark, so a callback that still ran would leave an entry
  // in the list.
  auto short_lived = std::make_unique<ThemeWatch>(client_.get(), [this](Theme theme) { changes.push_back(theme); });
  short_lived.reset();
  run_pending();
  EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace veltro::linux_backend
