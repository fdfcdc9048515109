#include "shell/access_control.h"

#include <algorithm>
#include <cctype>

namespace veltro::shell {

namespace {

struct PageUrl {
  std::string scheme;
  std::string host;
  int port = -1;  // -1: no port and no default for the scheme
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

int default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

// A document's serialised URL has no backslash, space, control or non-ASCII character in its
// authority, and nothing else in its host. Other text is not such a URL, and reading it leniently could
// find an allowed host where a browser finds another (to which a backslash ends the host).
bool is_serialised_authority(std::string_view authority) {
  return std::ranges::none_of(authority, [](unsigned char c) { return c <= 0x20 || c >= 0x7f || c == '\\'; });
}

bool is_serialised_host(std::string_view host) {
  // "[...]": the first character after the bracket that is not part of an IPv6 address is the closing one.
  if (host.starts_with('[')) return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  return host.find_first_of("#%/:<>?@[]^|") == std::string_view::npos;
}

// Scheme, host and port of an absolute hierarchical URL, as a document's location reports it.
std::optional<PageUrl> parse_url(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  PageUrl out;
  out.scheme = lower(url.substr(0, colon));
  auto rest = url.substr(colon + 3);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  if (!is_serialised_authority(authority)) return std::nullopt;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    if (!after.empty()) port = after.substr(1);
  } else if (auto sep = authority.rfind(':'); sep != std::string_view::npos) {
    host = authority.substr(0, sep);
    port = authority.substr(sep + 1);
  }
  if (!is_serialised_host(host)) return std::nullopt;
  out.host = lower(host);
  if (port.empty()) {
    out.port = default_port(out.scheme);
  } else {
    if (port.size() > 5 || !std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); })) {
      return std::nullopt;
    }
    out.port = std::stoi(std::string(port));
  }
  return out;
}

bool host_matches(const OriginPattern& pattern, std::string_view host) {
  if (!pattern.any_subdomain) return host == pattern.host;
  // At least one non-empty label, then a dot, then the domain: "a.example" but never "evilexample".
  return host.size() > pattern.host.size() + 1 && host.ends_with(pattern.host) &&
         host[host.size() - pattern.host.size() - 1] == '.' && !host.starts_with('.');
}

bool origin_matches(const OriginPattern& pattern, const PageUrl& url) {
  int port = pattern.port.value_or(default_port(pattern.scheme));
  return url.scheme == pattern.scheme && url.port == port && host_matches(pattern, url.host);
}

// Only the built-in files' own host serves local pages; any other host under the scheme is nobody's.
bool is_local(const PageUrl& url) { return url.scheme == builtin_scheme && url.host == builtin_host && url.port == -1; }

bool origin_admitted(const Capability& capability, const std::optional<PageUrl>& url) {
  if (!url) return false;
  if (url->scheme == builtin_scheme) return capability.local_pages && is_local(*url);
  return std::ranges::any_of(capability.remote, [&](const auto& pattern) { return origin_matches(pattern, *url); });
}

bool capability_admits(const Capability& capability, std::string_view window_label,
                       const std::optional<PageUrl>& url) {
  if (std::ranges::find(capability.windows, window_label) == capability.windows.end()) return false;
  return origin_admitted(capability, url);
}

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace

std::vector<Permission> permission_sets() {
  using namespace shell_op;
  return {
      {"allow-call-detection", {"call_detection_snapshot"}},
      {"allow-live-recording",
       {"audio_list_input_devices", "audio_capture_capabilities", "audio_input_levels", "audio_start_recording",
        "audio_pause_recording", "audio_resume_recording", "audio_set_mic_muted", "audio_stop_recording",
        "audio_recovered_recordings", "upload_presigned_put", "upload_presigned_put_path", "delete_recording_file"}},
      {"allow-notifications",
       {"show_call_recording_reminder", "request_notification_permission", "notification_permission_granted"}},
      {"shell:app-default", {app_name, app_version, app_identifier}},
      {"shell:event-default", {event_emit, event_emit_to, event_listen, event_unlisten}},
      {"shell:window-default",
       {window_title, window_inner_size, window_outer_size, window_inner_position, window_outer_position,
        window_is_maximized, window_is_minimized, window_is_focused, window_is_visible, window_scale_factor,
        window_toggle_maximize}},
      {"shell:webview-default", {webview_toggle_devtools}},
      {"notification:default",
       {notification_is_permission_granted, notification_request_permission, notification_notify}},
      {"deep-link:default", {deep_link_get_current}},
  };
}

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
              {"https", lower(settings.app_host), std::nullopt, false},
              {"https", lower(settings.domain), std::nullopt, false},
              {"https", lower(settings.domain), std::nullopt, true},
          },
      .permissions = {"shell:app-default", "shell:event-default", "shell:window-default", "shell:webview-default",
                      "notification:default", "deep-link:default", "allow-call-detection", "allow-live-recording", "allow-notifications"},
  };
}

Result<AccessControl> AccessControl::resolve(std::span<const Permission> permissions,
                                             std::span<const Capability> capabilities) {
  AccessControl control;
  control.capabilities_.assign(capabilities.begin(), capabilities.end());
  for (std::size_t index = 0; index < control.capabilities_.size(); ++index) {
    for (auto id : control.capabilities_[index].permissions) {
      auto permission = std::ranges::find(permissions, id, &Permission::id);
      if (permission == permissions.end()) return fail("unknown permission " + std::string(id));
      for (auto command : permission->commands) control.table_[std::string(command)].push_back(index);
    }
  }
  return control;
}

Status AccessControl::check(std::string_view command, std::string_view window_label,
                            std::string_view page_url) const {
  auto entries = table_.find(command);
  if (entries == table_.end()) return fail(not_allowed(command));
  auto url = parse_url(page_url);
  for (auto index : entries->second) {
    if (capability_admits(capabilities_[index], window_label, url)) return {};
  }
  return fail(not_allowed(command));
}

bool AccessControl::admits_origin(std::string_view page_url) const {
  auto url = parse_url(page_url);
  return std::ranges::any_of(capabilities_, [&](const auto& capability) { return origin_admitted(capability, url); });
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace veltro::shell
