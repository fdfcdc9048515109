#pragma once
// What one platform's backends give the application, behind the platform interfaces. Each platform defines
// these functions in units of its own beside this header (Linux: linux_services.cpp and linux_desktop_app.cpp);
// the rest of the assembly names no backend.
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "platform/audio_input.h"
#include "platform/device_activity.h"
#include "platform/diagnostics.h"
#include "platform/legacy_notifications.h"
#include "platform/screen_capture.h"
#include "platform/tray.h"
#include "platform/user_notifications.h"
#include "shell/desktop_app.h"

namespace veltro::assembly {

struct PlatformServices {
  // The audio services, sharing one connection to the platform's sound system.
  std::shared_ptr<platform::AudioInput> input;
  std::shared_ptr<platform::ScreenCapture> screen;
  std::shared_ptr<platform::DeviceActivity> activity;
  std::unique_ptr<platform::UserNotifications> user_notifications;
  std::unique_ptr<platform::LegacyNotifications> legacy_notifications;
  // Main thread. It connects to the desktop when first used.
  std::unique_ptr<platform::Tray> tray;
  // Main thread, blocking. What the sound system, the desktop session and the toolkit say about themselves,
  // each part asked afresh.
  std::function<platform::PlatformFacts()> facts;
};

// Main thread. Starts the backends' threads; `bundle_id` names the application to the notification service.
PlatformServices make_platform_services(std::string_view bundle_id);

// Main thread, before make_platform_services: the toolkit's settings are written to the environment here,
// before the backends start their threads. The calling thread becomes the shell's main thread.
std::unique_ptr<shell::DesktopApp> make_desktop_app();

// Any thread. Where the running executable is, for a shell without a window.
Result<std::filesystem::path> executable_path();

}  // namespace veltro::assembly
