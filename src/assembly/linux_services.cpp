// The Linux side of platform_services.h: the sound server, the session bus's notification server and tray,
// and the process as the system reports it.
#include <string>

#include "assembly/platform_services.h"
#include "linux/audio/linux_audio.h"
#include "linux/notifications/linux_notifications.h"
#include "linux/process/process.h"
#include "linux/process/sandbox_probe.h"
#include "linux/shell/toolkit_versions.h"
#include "linux/tray/linux_tray.h"

namespace veltro::assembly {

PlatformServices make_platform_services(std::string_view bundle_id) {
  auto sound = linux_backend::open_sound_server();
  return {
      .input = sound.input,
      .screen = sound.screen,
      .activity = sound.activity,
      .user_notifications = linux_backend::make_user_notifications(std::string(bundle_id)),
      .legacy_notifications = linux_backend::make_legacy_notifications(),
      .tray = linux_backend::make_tray(),
      .facts =
          [server = sound.server] {
            return platform::PlatformFacts{
                linux_backend::toolkit_versions(), linux_backend::web_sandbox_unavailable_reason(),
                linux_backend::describe_sound_server(*server), linux_backend::describe_notification_server(),
                linux_backend::tray_host_registered()};
          },
  };
}

Result<std::filesystem::path> executable_path() { return linux_backend::current_executable_path(); }

}  // namespace veltro::assembly
