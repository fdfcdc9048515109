#pragma once
// What a page is answered when it asks for a browser permission. The application's powers (recording,
// reminders) go through its commands, so the web's own ways to them are refused; web notifications are
// granted to the application's own pages only, which are also the pages the notification interface serves.
#include <string>
#include <string_view>

#include "shell/access_control.h"

namespace veltro::shell {

enum class PermissionKind {
  geolocation,
  user_media,       // camera and microphone (getUserMedia)
  display_capture,  // the screen (getDisplayMedia)
  device_info,      // device names and ids (enumerateDevices)
  pointer_lock,
  media_key_system,  // protected media
  storage_access,    // website data of another site
  clipboard,         // reading the clipboard without a paste by the user
  notifications,
  unknown,
};

// Any thread. Whether the page at `page_url` gets the permission.
bool grants(const AccessControl& access, PermissionKind kind, std::string_view page_url);

// Any thread. "permission refused: geolocation for http://localhost:3000" (or "granted"): the kind and
// the page's origin, never its path.
std::string permission_log_text(PermissionKind kind, bool granted, std::string_view page_url);

}  // namespace veltro::shell
