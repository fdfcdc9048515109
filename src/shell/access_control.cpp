/*
 * Decides whether a page, known by its window label and URL, may call a command.
 * AccessControl::resolve turns permissions and capabilities into a table from command to the
 * capabilities granting it; check looks the command up and needs one of them to admit both window
 * and origin. Refusal is the default: an unlisted command, an unreadable URL or an unmatched
 * origin all end there. admits_origin asks the origin question alone.
 */
#include "shell/access_control.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/ascii.h"
#include "url/url.h"

namespace veltro::shell {

namespace {

struct PageUrl {
  std::string scheme;
  std::string host;
  int port = -1;  // -1: no port and no default for the scheme
};

// Scheme, host and port of the calling document's URL. Under the built-in scheme the host is read as a
// document's serialised URL writes it (no user, no port, nothing a browser would read differently);
// any other URL is read by the URL parser (which knows http and https only).
std::optional<PageUrl> parse_page_url(std::string_view text) {
  if (auto end = text.find("://");
      end != std::string_view::npos && equals_ignoring_ascii_case(text.substr(0, end), builtin_scheme)) {
    auto rest = text.substr(end + 3);
    auto host = rest.substr(0, rest.find_first_of("/?#"));
    // The bound c > 0x20 comes first for a reason: strchr also finds the terminating zero, so a
    // zero byte must be ruled out before it. User names, ports, backslashes, spaces and non-ASCII
    // bytes make the whole URL unreadable, which origin_admitted refuses.
    if (!std::ranges::all_of(host, [](unsigned char c) { return c > 0x20 && c < 0x7f && !std::strchr("@:\\", c); }))
      return std::nullopt;
    return PageUrl{std::string(builtin_scheme), ascii_lowercase(host), -1};
  }
  auto parsed = url::parse_url(text);
  if (!parsed) return std::nullopt;
  return PageUrl{parsed->scheme, parsed->host, parsed->port.value_or(url::default_port(parsed->scheme))};
}

bool host_matches(const OriginPattern& pattern, std::string_view host) {
  // The comparison is exact, so a pattern's host has to be in lower case already;
  // desktop_capability sees to that for the hosts from the settings.
  if (!pattern.any_subdomain) return host == pattern.host;
  // At least one non-empty label, then a dot, then the domain: "a.example" but never "evilexample".
  return host.size() > pattern.host.size() + 1 && host.ends_with(pattern.host) &&
         host[host.size() - pattern.host.size() - 1] == '.' && !host.starts_with('.');
}

bool origin_matches(const OriginPattern& pattern, const PageUrl& url) {
  // A pattern without a port stands for the scheme's default port, not for any port: an https
  // pattern without one does not match a page on port 8443.
  int port = pattern.port.value_or(url::default_port(pattern.scheme));
  return url.scheme == pattern.scheme && url.port == port && host_matches(pattern, url.host);
}

// Only the built-in files' own host serves local pages; any other host under the scheme is nobody's.
bool is_local(const PageUrl& url) { return url.scheme == builtin_scheme && url.host == builtin_host && url.port == -1; }

bool origin_admitted(const Capability& capability, const std::optional<PageUrl>& url) {
  if (!url) return false;
  // Pages under the built-in scheme are settled here and never reach the remote patterns, so a
  // remote entry cannot admit them.
  if (url->scheme == builtin_scheme) return capability.local_pages && is_local(*url);
  return std::ranges::any_of(capability.remote, [&](const auto& pattern) { return origin_matches(pattern, *url); });
}

bool capability_admits(const Capability& capability, std::string_view window_label, const std::optional<PageUrl>& url) {
  // Labels are compared whole, without wildcards. Window and origin must be admitted by the same
  // capability; one from each of two capabilities is not enough.
  if (std::ranges::find(capability.windows, window_label) == capability.windows.end()) return false;
  return origin_admitted(capability, url);
}

std::string not_allowed(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

}  // namespace

// The domain appears twice because a subdomain pattern does not match the bare domain. Plain http
// is admitted only for the two loopback hosts, and only on port 3000.
Capability desktop_capability(const BuildSettings& settings) {
  return {
      .id = "veltro-desktop",
      .description = "Veltro desktop shell",
      .windows = {"main"},
      .local_pages = true,
      .remote =
          {
              {"http", "localhost", 3000, false},
              {"http", "127.0.0.1", 3000, false},
              {"https", ascii_lowercase(settings.app_host), std::nullopt, false},
              {"https", ascii_lowercase(settings.domain), std::nullopt, false},
              {"https", ascii_lowercase(settings.domain), std::nullopt, true},
          },
      .permissions = {permission_id::app, permission_id::event, permission_id::window, permission_id::webview,
                      permission_id::notification_interface, permission_id::deep_link, permission_id::call_detection,
                      permission_id::live_recording, permission_id::notifications, permission_id::resources,
                      permission_id::image, permission_id::path, permission_id::menu, permission_id::tray},
  };
}

Result<AccessControl> AccessControl::resolve(std::span<const Permission> permissions,
                                             std::span<const Capability> capabilities) {
  AccessControl control;
  // The table refers to capabilities by their index in this copy, so the indices stay right when
  // the AccessControl is copied or moved. Reordering or removing entries afterwards would make
  // commands point at the wrong capability.
  control.capabilities_.assign(capabilities.begin(), capabilities.end());
  for (std::size_t index = 0; index < control.capabilities_.size(); ++index) {
    for (auto id : control.capabilities_[index].permissions) {
      auto permission = std::ranges::find(permissions, id, &Permission::id);
      // One unknown id fails the whole resolution, so a misspelt permission is reported instead of
      // silently granting less.
      if (permission == permissions.end()) return fail("unknown permission " + std::string(id));
      // A command listed by two permissions of one capability gets the same index twice, which
      // merely repeats a test in check.
      for (auto command : permission->commands) control.table_[std::string(command)].push_back(index);
    }
  }
  return control;
}

Status AccessControl::check(std::string_view command, std::string_view window_label, std::string_view page_url) const {
  auto entries = table_.find(command);
  // A command no capability grants gets the same text as one refused for its window or origin.
  if (entries == table_.end()) return fail(not_allowed(command));
  auto url = parse_page_url(page_url);
  for (auto index : entries->second) {
    // The first capability that admits the call settles it; there are no denying entries, so order
    // does not affect the result.
    if (capability_admits(capabilities_[index], window_label, url)) return {};
  }
  return fail(not_allowed(command));
}

// Ignores window and command, so true means only that some capability covers the origin; a
// particular call still has to pass check.
bool AccessControl::admits_origin(std::string_view page_url) const {
  auto url = parse_page_url(page_url);
  return std::ranges::any_of(capabilities_, [&](const auto& capability) { return origin_admitted(capability, url); });
}

// Worded differently from the refusal above; check never returns this text.
std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace veltro::shell
