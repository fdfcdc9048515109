#include "assembly/app_services.h"

#include <string>

#include "linux/notifications/linux_notifications.h"
#include "linux/process/process.h"
#include "linux/process/sandbox_probe.h"
#include "linux/shell/toolkit_versions.h"
#include "linux/tray/linux_tray.h"
#include "notifications/channels.h"

namespace veltro::assembly {

AppServices::AppServices(platform::Shell& shell, const shell::BuildSettings& settings)
    : sound_(linux_backend::open_sound_server()),
      identity_(shell::identity(settings)),
      user_notifications_(linux_backend::make_user_notifications(std::string(identity_.bundle_id))),
      legacy_notifications_(linux_backend::make_legacy_notifications()),
      notifications_{shell, *user_notifications_, *legacy_notifications_},
      page_notifications_(shell, *user_notifications_, notifications::channels_file()),
      recorder_(audio::AudioBackends{sound_.input, sound_.screen}),
      tray_(linux_backend::make_tray()),
      resources_(shell),
      commands_(app::CommandContext{shell, identity_, recorder_, *sound_.input, notifications_, *sound_.activity,
                                    resources_.table(), page_notifications_, *tray_}) {}

platform::PlatformFacts AppServices::platform_facts() {
  return {linux_backend::toolkit_versions(), linux_backend::web_sandbox_unavailable_reason(),
          linux_backend::describe_sound_server(*sound_.server), linux_backend::describe_notification_server(),
          linux_backend::tray_host_registered()};
}

Result<std::filesystem::path> executable_path() { return linux_backend::current_executable_path(); }

}  // namespace veltro::assembly
