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

struct Permission {
  std::string_view id;
  std::vector<std::string_view> commands;
};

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

// Shell operations the page interface uses, beside the application's own commands.
namespace shell_op {
inline constexpr std::string_view app_name = "shell:app.name";
inline constexpr std::string_view app_version = "shell:app.version";
inline constexpr std::string_view app_identifier = "shell:app.identifier";
inline constexpr std::string_view event_emit = "shell:event.emit";
inline constexpr std::string_view event_emit_to = "shell:event.emit_to";
// Listening is checked like a command, when the page starts listening and again at each delivery.
inline constexpr std::string_view event_listen = "shell:event.listen";
inline constexpr std::string_view event_unlisten = "shell:event.unlisten";
inline constexpr std::string_view deep_link_get_current = "shell:deep_link.get_current";
inline constexpr std::string_view window_title = "shell:window.title";
inline constexpr std::string_view window_inner_size = "shell:window.inner_size";
inline constexpr std::string_view window_outer_size = "shell:window.outer_size";
inline constexpr std::string_view window_inner_position = "shell:window.inner_position";
inline constexpr std::string_view window_outer_position = "shell:window.outer_position";
inline constexpr std::string_view window_is_maximized = "shell:window.is_maximized";
inline constexpr std::string_view window_is_minimized = "shell:window.is_minimized";
inline constexpr std::string_view window_is_focused = "shell:window.is_focused";
inline constexpr std::string_view window_is_visible = "shell:window.is_visible";
inline constexpr std::string_view window_scale_factor = "shell:window.scale_factor";
inline constexpr std::string_view window_toggle_maximize = "shell:window.toggle_maximize";
inline constexpr std::string_view webview_toggle_devtools = "shell:webview.toggle_devtools";
// The notification plug-in's interface; served beside the command table, not by the page bridge.
inline constexpr std::string_view notification_is_permission_granted = "notification:is_permission_granted";
inline constexpr std::string_view notification_request_permission = "notification:request_permission";
inline constexpr std::string_view notification_notify = "notification:notify";
}  // namespace shell_op

// The permission sets: the application's manifest and the shell's and plug-ins' default sets.
std::vector<Permission> permission_sets();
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
