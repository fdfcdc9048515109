/*
 * Answers permission requests and words the log line about them. Both functions work from the same
 * kind and page address but independently: the log text repeats the `granted` it is handed and
 * does not ask the access control again.
 */
#include "shell/policy/permission_policy.h"

namespace veltro::shell {

namespace {

std::string_view kind_name(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::geolocation: return "geolocation";
    case PermissionKind::user_media: return "camera and microphone";
    case PermissionKind::display_capture: return "screen capture";
    case PermissionKind::device_info: return "device information";
    case PermissionKind::pointer_lock: return "pointer lock";
    case PermissionKind::media_key_system: return "protected media";
    case PermissionKind::storage_access: return "storage access";
    case PermissionKind::clipboard: return "clipboard";
    case PermissionKind::notifications: return "notifications";
    case PermissionKind::unknown: break;
  }
  return "unknown";
}

// Scheme, host and port: everything before the path, query or fragment.
std::string_view origin_of(std::string_view url) {
  auto authority = url.find("://");
  // Without any colon, find gives npos and adding 1 wraps to 0, so the result is empty and nothing
  // of the address reaches the log.
  if (authority == std::string_view::npos) return url.substr(0, url.find(':') + 1);  // "data:", "about:"
  return url.substr(0, url.find_first_of("/?#", authority + 3));
}

}  // namespace

bool grants(const AccessControl& access, PermissionKind kind, std::string_view page_url) {
  return kind == PermissionKind::notifications && access.admits_origin(page_url);
}

std::string permission_log_text(PermissionKind kind, bool granted, std::string_view page_url) {
  return std::string("permission ") + (granted ? "granted: " : "refused: ") + std::string(kind_name(kind)) + " for " +
         std::string(origin_of(page_url));
}

}  // namespace veltro::shell
