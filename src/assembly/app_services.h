#pragma once
// The application's services on the platform's backends, for whichever shell hosts them: the audio services,
// the notification flows, the recorder, the tray and the command registry. The desktop application and the command-line
// tool are put together by this one class.
#include "app/command_table.h"
#include "assembly/platform_services.h"
#include "audio/recorder.h"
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
  platform::DeviceActivity& device_activity() { return *platform_.activity; }
  // Main thread. The desktop's tray; it connects to the session bus when first used.
  platform::Tray& tray() { return *platform_.tray; }

  // Main thread, blocking. What the sound system, the desktop session and the toolkit say about themselves.
  platform::PlatformFacts platform_facts() { return platform_.facts(); }

 private:
  shell::Identity identity_;
  // Before everything that uses the backends, so that it outlives them.
  PlatformServices platform_;
  notifications::Notifications notifications_;
  notifications::PageNotifications page_notifications_;
  audio::Recorder recorder_;
  // After everything the documents' resources refer to (the tray's items, the notifications), so that
  // they are dropped while it still exists; the shell also drops them when its loop ends.
  shell::DocumentResources resources_;
  app::CommandTable commands_;
};

}  // namespace veltro::assembly
