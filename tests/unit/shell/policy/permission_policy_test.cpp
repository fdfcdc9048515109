// Browser permissions: refused, but for web notifications on the application's own pages; each answer
// names the kind and the page's origin.
#include "shell/policy/permission_policy.h"

#include <gtest/gtest.h>

#include <string_view>

#include "../resolved_access.h"

namespace veltro::shell {
namespace {

// A grant needs both conditions, the notifications kind and a page covered by the access table.
// The first six rows vary the page, the others the kind.
TEST(PermissionPolicy, OnlyOurOwnPagesGetNotifications) {
  const auto access = resolved();
  struct Case {
    PermissionKind kind;
    std::string_view page;
    bool granted;
  };
  // The refused kinds are all tried on pages that do get notifications, so it is the kind that
  // refuses them. Likewise port 3001 differs from a granted page in its port alone, and
  // about:blank has no origin to match.
  const Case cases[] = {
      {PermissionKind::notifications, "http://localhost:3000/index.html", true},
      {PermissionKind::notifications, "https://app.veltro.example/meet", true},
      {PermissionKind::notifications, "veltro-app://localhost/index.html", true},
      {PermissionKind::notifications, "https://evil.test/", false},
      {PermissionKind::notifications, "http://localhost:3001/", false},
      {PermissionKind::notifications, "about:blank", false},
      {PermissionKind::geolocation, "http://localhost:3000/", false},
      {PermissionKind::user_media, "https://app.veltro.example/", false},
      {PermissionKind::display_capture, "https://app.veltro.example/", false},
      {PermissionKind::device_info, "https://app.veltro.example/", false},
      {PermissionKind::pointer_lock, "https://app.veltro.example/", false},
      {PermissionKind::media_key_system, "https://app.veltro.example/", false},
      {PermissionKind::storage_access, "https://app.veltro.example/", false},
      {PermissionKind::clipboard, "https://app.veltro.example/", false},
      {PermissionKind::unknown, "https://app.veltro.example/", false},
  };
  for (const auto& [kind, page, granted] : cases) {
    // A failure prints the number of the kind and the page, which together identify the row.
    EXPECT_EQ(grants(access, kind, page), granted) << static_cast<int>(kind) << " " << page;
  }
}

// Path, query and fragment must not reach the log, as they can hold private data.
TEST(PermissionPolicy, TheLogNamesTheKindAndTheOriginOnly) {
  const std::tuple<PermissionKind, bool, std::string_view, std::string_view> cases[] = {
      {PermissionKind::geolocation, false, "http://localhost:3000/private/path?q=1#x",
       "permission refused: geolocation for http://localhost:3000"},
      {PermissionKind::user_media, false, "https://evil.test",
       "permission refused: camera and microphone for https://evil.test"},
      {PermissionKind::notifications, true, "veltro-app://localhost/index.html",
       "permission granted: notifications for veltro-app://localhost"},
      {PermissionKind::unknown, false, "data:text/html,secret", "permission refused: unknown for data:"},
  };
  for (const auto& [kind, granted, page, expected] : cases)
    EXPECT_EQ(permission_log_text(kind, granted, page), expected);
}

}  // namespace
}  // namespace veltro::shell
