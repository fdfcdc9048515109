#pragma once
// The application's services on the real backends, for whichever shell hosts them: the sound server, the
// notification flows, the recorder, the tray and the command registry. The desktop application and the command-line
// tool are put together by this one class.
#include <memory>

#include "app/command_table.h"
#include "audio/recorder.h"
#include "linux/audio/linux_audio.h"
#include "notifications/notifications.h"
#include "notifications/page_notifications.h"
#include "platform/diagnostics.h"
#include "platform/tray.h"
#include "shell/config.h"
#include "shell/resources.h"

namespace veltro::assembly {

class AppServices {
 public:
  // Main thread. The shell outlives the services.
  AppServices(platform::Shell& shell, const shell::BuildSettings& settings);

  notifications::Notifications& notifications() { return notifications_; }
  app::CommandTable& commands() { return commands_; }
  const audio::Recorder& recorder() const { return recorder_; }
  platform::DeviceActivity& device_activity() { return *sound_.activity; }
  // Main thread. The desktop's tray; it connects to the session bus when first used.
  platform::Tray& tray() { return *tray_; }

  // Main thread, blocking. What the sound server, the session bus and the toolkit say about themselves.
  platform::PlatformFacts platform_facts();

 private:
  linux_backend::LinuxAudio sound_;
  shell::Identity identity_;
  std::unique_ptr<platform::UserNotifications> user_notifications_;
  std::unique_ptr<platform::LegacyNotifications> legacy_notifications_;
  notifications::Notifications notifications_;
  notifications::PageNotifications page_notifications_;
  audio::Recorder recorder_;
  std::unique_ptr<platform::Tray> tray_;
  // After everything the documents' resources refer to (the tray's items, the notifications), so that
  // they are dropped while it still exists; the shell also drops them when its loop ends.
  shell::DocumentResources resources_;
  app::CommandTable commands_;
};

// Any thread. The platform's answer to where the running executable is, for a shell without a window.
Result<std::filesystem::path> executable_path();

}  // namespace veltro::assembly
