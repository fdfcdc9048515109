#pragma once
// Which window and which page may call which command: the permission sets, the one capability and
// the table resolved from them, and the check asked for every call from a page.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/config.h"

namespace veltro::shell {

// A permission set and the calls it admits (the command registry's rows name them).
struct Permission {
  std::string_view id;
  std::vector<std::string_view> commands;
};

// The permission sets' ids, each written here only: the registry's rows name them, the capability
// grants them.
namespace permission_id {
inline constexpr std::string_view app = "shell:app-default";
inline constexpr std::string_view event = "shell:event-default";
inline constexpr std::string_view window = "shell:window-default";
inline constexpr std::string_view webview = "shell:webview-default";
inline constexpr std::string_view notification_interface = "notification:default";
inline constexpr std::string_view deep_link = "deep-link:default";
inline constexpr std::string_view image = "shell:image-default";
inline constexpr std::string_view menu = "shell:menu-default";
inline constexpr std::string_view path = "shell:path-default";
inline constexpr std::string_view resources = "shell:resources-default";
inline constexpr std::string_view tray = "shell:tray-default";
inline constexpr std::string_view call_detection = "allow-call-detection";
inline constexpr std::string_view live_recording = "allow-live-recording";
inline constexpr std::string_view notifications = "allow-notifications";
}  // namespace permission_id

// A remote origin: scheme, host and port; every path, query and fragment under it.
struct OriginPattern {
  std::string scheme;
  std::string host;
  std::optional<int> port;     // none: the scheme's default port
  bool any_subdomain = false;  // host is a domain; one or more labels must stand in front of it
};

struct Capability {
  std::string_view id;
  std::string_view description;
  std::vector<std::string_view> windows;
  bool local_pages = false;
  std::vector<OriginPattern> remote;
  std::vector<std::string_view> permissions;
};

// The one capability, "veltro-desktop", for this build's hosts.
Capability desktop_capability(const BuildSettings& settings);

class AccessControl {
 public:
  // Expands the capabilities into one entry list per command. Fails on an unknown permission.
  static Result<AccessControl> resolve(std::span<const Permission> permissions,
                                       std::span<const Capability> capabilities);

  // Any thread. Refuses with "Command NAME not allowed by ACL" unless an entry of the command admits
  // the calling window and the calling document's URL (local when served from the built-in scheme).
  Status check(std::string_view command, std::string_view window_label, std::string_view page_url) const;

  // Any thread. Whether a page at this URL is one of the capabilities' own (local or a listed remote
  // origin), whatever its window.
  bool admits_origin(std::string_view page_url) const;

 private:
  std::map<std::string, std::vector<std::size_t>, std::less<>> table_;  // indices into capabilities_
  std::vector<Capability> capabilities_;
};

// "Command NAME not found": an allowed call that no handler takes.
std::string command_not_found(std::string_view command);

}  // namespace veltro::shell
