#pragma once
// The application's own web profile: the folders where the web engine keeps cookies, local storage,
// databases and its cache, and the lock that keeps a clear from pulling them away from a running
// application. The engine itself is configured by the windowed shell.
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace veltro::shell {

struct WebProfile {
  std::filesystem::path data;         // $XDG_DATA_HOME/<bundle id>/web
  std::filesystem::path cache;        // $XDG_CACHE_HOME/<bundle id>/web
  std::filesystem::path former_data;  // where the engine kept them by default, before they were ours
  std::filesystem::path former_cache;

  std::filesystem::path cookies() const { return data / "cookies.sqlite"; }
  // Beside the data folder, so that a clear never removes a lock someone holds.
  std::filesystem::path lock() const { return data.parent_path() / "web.lock"; }
};

// The engine named its default folders after the program, and the installed program is this one.
inline constexpr std::string_view former_profile_name = "veltro-desktop";

inline constexpr std::string_view profile_in_use = "Veltro desktop is running; quit it before clearing its web data";

// Any thread. The profile's folders, from the environment.
Result<WebProfile> web_profile();

// Main thread, before the web engine starts. The application's hold on the profile, for as long as the
// descriptor lives (waiting while a clear runs). Moves the former folders in, once, when the profile has
// none of its own yet (a failed move is logged and the profile starts empty); makes the folders 0700 and
// the cookie file 0600 before the engine writes there.
Result<UniqueFd> open_web_profile(const WebProfile& profile);

// Removes the profile's folders and the former ones; `profile_in_use` while an application holds it.
Status clear_web_profile(const WebProfile& profile);

}  // namespace veltro::shell
