// The application's own recording item on the private bus, with the fake watcher: it appears when a
// recording starts, its menu's Pause reaches the recorder, and it leaves the bus when the recording
// stops; without a watcher nothing is shown and one line says so. The registry and the recorder run on
// fake devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/recording_tray.h"
#include "app_fixture.h"
#include "bus_fixture.h"
#include "linux/tray/linux_tray.h"
#include "scoped_env.h"

namespace veltro::linux_backend {
namespace {

const char* const sni = "org.kde.StatusNotifierItem";
const char* const dbusmenu = "com.canonical.dbusmenu";

class RecordingTrayOnTheBus : public ::testing::Test {
 protected:
  RecordingTrayOnTheBus() { app.input->set_devices({fakes::FakeDevice{"a", "USB Mic"}}); }

  // Both loops of the main thread: the bus's (the default main context) and the shell's jobs.
  template <class F>
  bool pump_until(F done) {
    return run_until([&] {
      app.shell.inner().run_pending();
      return done();
    });
  }

  app::Answer start() {
    return app.call("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
  }
  void deliver() {
    const float samples[] = {0.0f, 0.5f, -1.0f};
    ASSERT_TRUE(app.input->deliver(std::span<const float>(samples)));
  }

  std::string item_property(const char* name) { return printed(property(item_name, "/StatusNotifierItem", sni, name)); }
  std::string layout() {
    return printed(call(item_name, "/MenuBar/1", dbusmenu, "GetLayout",
                        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0))));
  }

  fakes::TempDir temp{"veltro-tray-recording"};
  fakes::ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
  fakes::AppFixture app;
  // A clock that stands still, so that the time shown is known.
  const app::RecordingTray::Options still{.now = [] { return app::RecordedTime::Clock::time_point{}; }};
  const std::string item_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
};

TEST_F(RecordingTrayOnTheBus, ComesWithTheRecordingPausesItAndGoesWithTheStop) {
  FakeWatcher watcher(true);
  auto tray = make_tray();
  app::RecordingTray item(
      app.shell, *tray, app.table, app.recorder, [] {}, still);
  pump_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_TRUE(watcher.registered().empty());

  ASSERT_TRUE(start());
  deliver();
  ASSERT_TRUE(pump_until([&] { return !watcher.registered().empty(); }));
  EXPECT_EQ(watcher.registered(), std::vector{item_name});
  EXPECT_EQ(item_property("Title"), "'Veltro: recording'");
  EXPECT_EQ(item_property("ToolTip"), "('', [], 'Veltro: recording', '0:00 recorded')");
  EXPECT_EQ(layout(),
            "(1, (0, {'children-display': <'submenu'>}, [<(1, {'label': <'Show Veltro'>}, @av [])>, "
            "<(2, {'type': <'separator'>}, @av [])>, <(3, {'label': <'Pause'>}, @av [])>, "
            "<(4, {'label': <'Stop and save'>}, @av [])>]))");

  call(item_name, "/MenuBar/1", dbusmenu, "Event", g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_TRUE(pump_until([&] { return app.recorder.is_paused(); }));
  EXPECT_EQ(app.call("audio_resume_recording"), app::Answer("null"));  // the page resumes what the tray paused
  ASSERT_TRUE(app.call("audio_pause_recording"));
  ASSERT_TRUE(pump_until([&] { return item_property("Title") == "'Veltro: recording paused'"; }));
  EXPECT_EQ(layout(),
            "(4, (0, {'children-display': <'submenu'>}, [<(1, {'label': <'Show Veltro'>}, @av [])>, "
            "<(2, {'type': <'separator'>}, @av [])>, <(3, {'label': <'Resume'>}, @av [])>, "
            "<(4, {'label': <'Stop and save'>}, @av [])>]))");

  ASSERT_TRUE(app.call("audio_stop_recording"));  // what was captured before the pause
  std::string error;
  ASSERT_TRUE(pump_until([&] {
    call(item_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", sni, "Title"), &error);
    return error == "org.freedesktop.DBus.Error.ServiceUnknown";
  }));
}

TEST_F(RecordingTrayOnTheBus, WithoutAWatcherNothingIsShownAndOneLineSaysSo) {
  auto tray = make_tray();
  app::RecordingTray item(
      app.shell, *tray, app.table, app.recorder, [] {}, still);
  ::testing::internal::CaptureStderr();
  for (int recording = 0; recording < 2; ++recording) {
    ASSERT_TRUE(start());
    pump_until([] { return !g_main_context_pending(nullptr); });
    EXPECT_FALSE(tray->has_host());
    deliver();
    ASSERT_TRUE(app.call("audio_stop_recording"));
    pump_until([] { return !g_main_context_pending(nullptr); });
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[veltro] tray: no tray host on the session bus (no StatusNotifierWatcher with a host); tray items are not "
            "shown\n");
}

}  // namespace
}  // namespace veltro::linux_backend
