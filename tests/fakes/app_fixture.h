#pragma once
// The application as the tests and benchmarks set it up: the command registry on a test shell, with
// fakes for the audio, device, notification and tray services.
#include <filesystem>
#include <future>
#include <memory>
#include <string_view>

#include "app/command_table.h"
#include "audio/recorder.h"
#include "fake_audio.h"
#include "fake_notifications.h"
#include "fake_tray.h"
#include "notifications/notifications.h"
#include "notifications/page_notifications.h"
#include "shell/resources.h"
#include "temp_state_dir.h"
#include "test_shell.h"

namespace veltro::fakes {

struct AppFixture {
  // Bundled: launched from inside an application bundle, as the notification flows see it.
  explicit AppFixture(std::filesystem::path executable = bundled_executable) : shell(std::move(executable)) {}

  // Any call's one answer, waited for whether the command is sync or async; from the window `window`.
  app::Answer call(std::string_view name, std::string_view args = "{}", std::string_view window = "main") {
    return call_from({.label = std::string(window)}, name, args);
  }
  // The same from one document of a window.
  app::Answer call_from(const platform::CallingDocument& caller, std::string_view name, std::string_view args = "{}") {
    auto promise = std::make_shared<std::promise<app::Answer>>();
    auto answer = promise->get_future();
    table.handle(name, args, caller, [promise](app::Answer given) { promise->set_value(std::move(given)); });
    return answer.get();
  }

  // First: journals of recordings in progress go to a directory of the fixture's own.
  TempStateDir state;
  std::shared_ptr<FakeAudioInput> input = std::make_shared<FakeAudioInput>();
  std::shared_ptr<FakeScreenCapture> screen = std::make_shared<FakeScreenCapture>();
  TestShell shell;
  audio::Recorder recorder{audio::AudioBackends{input, screen}};
  FakeUserNotifications notification_center;
  FakeLegacyNotifications legacy_notifications;
  notifications::Notifications notifications{shell, notification_center, legacy_notifications};
  FakeDeviceActivity device_activity;
  FakeTray tray;
  // The clock the page's scheduled notifications are due by.
  notifications::TimePoint now = notifications::TimePoint(std::chrono::hours(24 * 365 * 56));
  notifications::PageNotifications page_notifications{shell, notification_center, notifications::channels_file(),
                                                      [this] { return now; }};
  shell::Identity identity{.product_name = "Veltro", .version = "0.1.0", .bundle_id = "example.veltro.desktop"};
  // After what the resources refer to (the tray's items), so that they are dropped while it still exists.
  shell::DocumentResources resources{shell};
  app::CommandTable table{app::CommandContext{shell, identity, recorder, *input, notifications, device_activity,
                                              resources.table(), page_notifications, tray}};
};

}  // namespace veltro::fakes
