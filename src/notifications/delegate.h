#pragma once
// The foreground presentation delegate and the setup hook's notification work.
#include <cstdint>

#include "base/result.h"
#include "notifications/services.h"

namespace veltro::notifications::delegate {

// Sound, list and banner: every notification of the application is shown even while it is frontmost.
inline constexpr std::uint32_t presentation_options =
    platform::present_sound | platform::present_list | platform::present_banner;

// Service thread. The delegate method: the same options for every notification.
std::uint32_t will_present();

// Main thread. Installs the delegate on the service once, then runs the startup permission check (every
// time).
void install_delegate(Notifications& notifications);

// The setup hook's thread. Bundle launch: posts `install_delegate` to the main thread (in place when
// already there; a refusal is ignored). Unbundled launch: writes the explanatory line. Never fails.
Status setup_notifications(Notifications& notifications);

}  // namespace veltro::notifications::delegate
