#pragma once
// The system's user-notification service: permission, adding and removing a notification, the delegate
// that decides how a notification is presented while the application is in the foreground, and the
// listener that hears what the user did with a notification. Every
// completion handler runs later on the service's own thread, never on the caller's and never on the
// main thread (the main thread is usually blocked waiting for it). A handler may also be destroyed
// without being called, for instance when the service shuts down.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltro::platform {

// Authorization status numbers as the service reports them.
enum AuthorizationStatus : std::int64_t {
  status_not_determined = 0,
  status_denied = 1,
  status_authorized = 2,
  status_provisional = 3,
};

// Authorization options (bit set) and presentation options (bit set).
inline constexpr std::uint32_t option_badge = 1, option_sound = 2, option_alert = 4;
inline constexpr std::uint32_t present_sound = 2, present_list = 8, present_banner = 16;

// A button on a notification.
struct NotificationAction {
  std::string id;
  std::string title;
  bool operator==(const NotificationAction&) const = default;
};

enum class Urgency { low, normal, critical };

// What a click on the notification itself reports as its action; no button may take this id.
inline constexpr std::string_view default_action = "default";

struct NotificationRequest {
  std::string identifier;
  std::string title;
  std::string body;
  std::vector<NotificationAction> actions = {};   // buttons, in order
  bool clickable = false;                         // a click on the notification is reported (default_action)
  std::optional<Urgency> urgency = std::nullopt;  // none: the server's own default
  bool silent = false;                            // the server is asked to play no sound
};

// Hears what became of the notifications shown. Its members run on the service's thread.
class NotificationResponses {
 public:
  virtual ~NotificationResponses() = default;
  // Service thread. The user chose a button of the notification, or clicked it (default_action).
  virtual void chosen(const std::string& identifier, const std::string& action) = 0;
  // Service thread. The notification has left the screen: dismissed, expired or removed.
  virtual void closed(const std::string& identifier) = 0;
};

// Answers how a notification that arrives while the application is frontmost is presented.
class NotificationDelegate {
 public:
  virtual ~NotificationDelegate() = default;
  // Service thread. Presentation options for the notification being shown.
  virtual std::uint32_t will_present() = 0;
};

class UserNotifications {
 public:
  using SettingsHandler = std::move_only_function<void(std::int64_t authorization_status)>;
  using AuthorizationHandler = std::move_only_function<void(bool granted, std::optional<std::string> error)>;
  using AddHandler = std::move_only_function<void(std::optional<std::string> error)>;

  virtual ~UserNotifications() = default;

  // Any thread. The handler receives the current authorization status.
  virtual void get_settings(SettingsHandler handler) = 0;
  // Any thread. Asks for permission; the handler receives the verdict or the error's description.
  virtual void request_authorization(std::uint32_t options, AuthorizationHandler handler) = 0;
  // Any thread. Shows the notification at once, in place of the one shown with the same identifier; the
  // handler receives the error's description, if any. What the service cannot show (buttons, the body)
  // is left out rather than failing.
  virtual void add_request(NotificationRequest request, AddHandler handler) = 0;
  // Any thread. Takes the notifications shown with these identifiers off the screen; identifiers it does
  // not know (never shown, or gone already) are skipped. The handler receives the error's description.
  virtual void remove_delivered(std::vector<std::string> identifiers, AddHandler handler) = 0;
  // Main thread. The delegate must live as long as the service.
  virtual void set_delegate(NotificationDelegate& delegate) = 0;
  // Main thread. Null stops the reports; once this returns, no member of the former listener runs.
  virtual void set_responses(NotificationResponses* responses) = 0;
};

}  // namespace veltro::platform
