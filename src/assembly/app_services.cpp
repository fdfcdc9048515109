#include "assembly/app_services.h"

#include "notifications/channels.h"

namespace veltro::assembly {

AppServices::AppServices(platform::Shell& shell, const shell::BuildSettings& settings)
    : identity_(shell::identity(settings)),
      platform_(make_platform_services(identity_.bundle_id)),
      notifications_{shell, *platform_.user_notifications, *platform_.legacy_notifications},
      page_notifications_(shell, *platform_.user_notifications, notifications::channels_file()),
      recorder_(audio::AudioBackends{platform_.input, platform_.screen}),
      resources_(shell),
      commands_(app::CommandContext{shell, identity_, recorder_, *platform_.input, notifications_, *platform_.activity,
                                    resources_.table(), page_notifications_, *platform_.tray}) {}

}  // namespace veltro::assembly
