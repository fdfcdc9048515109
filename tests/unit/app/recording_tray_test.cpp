#include "app/recording_tray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "app_fixture.h"
#include "fake_tray.h"
#include "scoped_env.h"
#include "shell/tray_icons.h"

namespace veltro::app {
namespace {

using std::chrono::seconds;
using Clock = RecordedTime::Clock;

TEST(RecordingTrayTexts, ElapsedTime) {
  const struct {
    long long seconds;
    std::string text;
  } cases[] = {
      {0, "0:00"},     {5, "0:05"},       {59, "0:59"},      {60, "1:00"},        {754, "12:34"},
      {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {36061, "10:01:01"}, {100 * 3600, "100:00:00"},
      {-3, "0:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(elapsed_text(seconds(c.seconds)), c.text) << c.seconds;
}

TEST(RecordingTrayTexts, RecordedTimeLeavesPausesOut) {
  enum Op { Start, Pause, Resume };
  const struct {
    std::vector<std::pair<Op, int>> steps;  // what happened, at which second
    int now;
    long long recorded;
  } cases[] = {
      {{{Start, 0}}, 0, 0},
      {{{Start, 10}}, 75, 65},
      {{{Start, 0}, {Pause, 20}}, 100, 20},
      {{{Start, 0}, {Pause, 20}, {Pause, 50}}, 100, 20},  // a second pause changes nothing
      {{{Start, 0}, {Pause, 20}, {Resume, 50}}, 60, 30},
      {{{Start, 0}, {Resume, 5}}, 10, 10},  // resuming while running changes nothing
      {{{Start, 0}, {Pause, 5}, {Resume, 10}, {Pause, 12}, {Resume, 20}}, 21, 8},
      {{{Start, 0}, {Pause, 30}, {Start, 40}}, 45, 5},  // a new recording starts from nothing
  };
  for (const auto& c : cases) {
    RecordedTime time;
    const Clock::time_point origin{};
    for (auto [op, at] : c.steps) {
      const auto when = origin + seconds(at);
      if (op == Start) time.start(when);
      if (op == Pause) time.pause(when);
      if (op == Resume) time.resume(when);
    }
    EXPECT_EQ(time.elapsed(origin + seconds(c.now)).count(), c.recorded) << "now " << c.now;
  }
}

std::vector<std::pair<std::string, std::string>> menu_of(const platform::TrayItemState& state) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& item : state.menu.items) out.emplace_back(item.separator ? "-" : item.id, item.text);
  return out;
}

TEST(RecordingTrayTexts, StateOfARecording) {
  using Menu = std::vector<std::pair<std::string, std::string>>;
  const struct {
    bool paused;
    std::string icon, title;
    Menu menu;
  } cases[] = {
      {false, "veltro-recording", "Veltro: recording",
       Menu{{"show", "Show Veltro"}, {"-", ""}, {"pause", "Pause"}, {"stop", "Stop and save"}}},
      {true, "veltro-paused", "Veltro: recording paused",
       Menu{{"show", "Show Veltro"}, {"-", ""}, {"resume", "Resume"}, {"stop", "Stop and save"}}},
  };
  for (const auto& c : cases) {
    const auto state = recording_tray_state(c.paused, seconds(83));
    EXPECT_EQ(state.title, c.title);
    EXPECT_EQ(state.tooltip, "1:23 recorded");
    EXPECT_EQ(menu_of(state), c.menu);
    const auto pixels = shell::bundled_icon(c.icon);
    EXPECT_EQ(state.icon, (platform::TrayIcon{pixels->width, pixels->height, shell::argb32_big_endian(pixels->rgba)}))
        << c.icon;
    EXPECT_TRUE(state.visible);
  }
}

// The item against the real registry and recorder (fake devices), a tray in memory and a clock the test
// moves; main-thread jobs (the recorder's news) and timers (the ticks) run when the test lets them.
class RecordingTrayTest : public ::testing::Test {
 protected:
  RecordingTrayTest() { app.input->set_devices({fakes::FakeDevice{"a", "USB Mic"}}); }

  void start() {
    ASSERT_TRUE(app.call("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})"));
    settle();
  }
  void deliver() {
    const float samples[] = {0.0f, 0.5f, -1.0f};
    ASSERT_TRUE(app.input->deliver(std::span<const float>(samples)));
  }
  void settle() { app.shell.inner().run_pending(); }
  // The item that is there now, if there is one.
  fakes::FakeTray::Item* current() {
    return tray.items.empty() || tray.items.back()->removed ? nullptr : tray.items.back().get();
  }
  void choose(std::string_view id) { current()->events.chosen(id); }
  // The next tick, which the shell's timer would bring; false when none waits.
  bool tick() { return app.shell.fire_timer(); }
  std::string tooltip() { return current() != nullptr ? current()->state.tooltip : "(no item)"; }

  fakes::TempDir temp{"veltro-tray"};
  fakes::ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
  fakes::AppFixture app;
  fakes::FakeTray& tray = app.tray;  // the page's tray items' too
  Clock::time_point now{};
  int windows_shown = 0;
  std::optional<RecordingTray> item{std::in_place,
                                    app.shell,
                                    tray,
                                    app.table,
                                    app.recorder,
                                    [this] { ++windows_shown; },
                                    RecordingTray::Options{.now = [this] { return now; }}};
};

TEST_F(RecordingTrayTest, FollowsARecordingThroughItsMenu) {
  settle();
  EXPECT_TRUE(tray.items.empty());
  start();
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->state, recording_tray_state(false, seconds(0)));

  ASSERT_EQ(app.shell.timers.size(), 1u);
  EXPECT_EQ(app.shell.timers.begin()->second.delay, seconds(1));
  now += seconds(65);
  ASSERT_TRUE(tick());
  EXPECT_EQ(tooltip(), "1:05 recorded");

  choose("pause");
  EXPECT_TRUE(app.recorder.is_paused());
  settle();
  EXPECT_EQ(current()->state, recording_tray_state(true, seconds(65)));
  now += seconds(30);  // paused: not recorded
  ASSERT_TRUE(tick());
  EXPECT_EQ(tooltip(), "1:05 recorded");

  choose("resume");
  EXPECT_FALSE(app.recorder.is_paused());
  settle();
  EXPECT_EQ(current()->state.menu, recording_tray_state(false, seconds(0)).menu);
  now += seconds(5);
  ASSERT_TRUE(tick());
  EXPECT_EQ(tooltip(), "1:10 recorded");

  // Stop and save is the page's stop: the same file, the journal gone, and the item with the recording.
  deliver();
  ASSERT_EQ(app.state.journals().size(), 1u);
  ::testing::internal::CaptureStderr();
  choose("stop");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(app.recorder.is_recording());
  const auto files =
      std::vector(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(log,
            "[veltro] tray: the recording was saved: {\"path\":\"" + files[0].path().string() + "\",\"size\":50}\n");
  EXPECT_TRUE(app.state.journals().empty());
  settle();
  EXPECT_EQ(current(), nullptr);
  EXPECT_EQ(tray.items.size(), 1u);
  EXPECT_TRUE(app.shell.timers.empty());
}

TEST_F(RecordingTrayTest, ShowVeltroAndAClickOnTheItemPresentTheWindow) {
  start();
  choose("show");
  current()->events.activated();
  EXPECT_EQ(windows_shown, 2);
  EXPECT_TRUE(app.recorder.is_recording());
}

// However the recording ends, the item goes with it; a choice on an item whose recording has just
// ended answers as the row does.
TEST_F(RecordingTrayTest, GoesHoweverTheRecordingEnds) {
  const struct {
    std::string how;
    bool samples;
    std::string log;
  } cases[] = {
      {"page", true, ""},
      {"page", false, ""},  // "No samples captured" ends it too
      {"tray", false, "[veltro] tray: audio_stop_recording: No samples captured\n"},
      {"page then tray pause", true, "[veltro] tray: audio_pause_recording: No active recording\n"},
  };
  for (const auto& c : cases) {
    start();
    ASSERT_NE(current(), nullptr) << c.how;
    if (c.samples) deliver();
    ::testing::internal::CaptureStderr();
    if (c.how.starts_with("page")) (void)app.call("audio_stop_recording");
    if (c.how == "tray") choose("stop");
    if (c.how == "page then tray pause") choose("pause");  // the news of the stop is not there yet
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log) << c.how;
    settle();
    EXPECT_EQ(current(), nullptr) << c.how;
    EXPECT_TRUE(app.shell.timers.empty()) << c.how;
    EXPECT_FALSE(app.recorder.is_recording()) << c.how;
    for (const auto& file : std::filesystem::directory_iterator(temp.path())) std::filesystem::remove(file);
  }
}

// Without a host the item waits unseen and is not kept up to date; once a host shows it, it is.
TEST_F(RecordingTrayTest, OnlyAShownItemTicks) {
  tray.host = false;
  start();
  ASSERT_NE(current(), nullptr);
  now += seconds(7);
  ASSERT_TRUE(tick());
  EXPECT_EQ(current()->updates, 0);
  tray.host = true;
  ASSERT_TRUE(tick());
  EXPECT_EQ(tooltip(), "0:07 recorded");
}

// Gone first: its item goes, and the recorder's later news reaches nothing.
TEST_F(RecordingTrayTest, TheItemGoesWithItsOwner) {
  start();
  item.reset();
  EXPECT_EQ(current(), nullptr);
  EXPECT_TRUE(app.shell.timers.empty());
  ASSERT_TRUE(app.call("audio_pause_recording"));
  (void)app.call("audio_stop_recording");
  ASSERT_TRUE(app.call("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})"));
  settle();
  EXPECT_EQ(tray.items.size(), 1u);
}

}  // namespace
}  // namespace veltro::app
