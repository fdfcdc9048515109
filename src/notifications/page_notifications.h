#pragma once
// The page's notification interface beyond showing a line of text: notifications with an id, a channel,
// an action type (buttons) and a time; the pending and the active ones; channels kept in the state
// folder; and what the user does with a notification, which reaches the page as an event (a click also
// brings the main window forward).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "notifications/channels.h"
#include "notifications/schedule.h"
#include "platform/shell.h"
#include "platform/user_notifications.h"

namespace veltro::notifications {

// Events to the document that showed the notification, while it stays and listens. Action:
// {"id","actionTypeId","actionId"}; click: {"id"}.
inline constexpr std::string_view action_event = "notification://action";
inline constexpr std::string_view click_event = "notification://click";

// A set of buttons a notification can name.
struct ActionType {
  std::string id;
  std::vector<platform::NotificationAction> actions;
};

inline constexpr std::size_t max_action_types = 64;
inline constexpr std::size_t max_actions = 8;

class PageNotifications final : private platform::NotificationResponses {
 public:
  using Clock = std::function<TimePoint()>;

  // Main thread. Reads the channels from `channels_file` (an error there refuses every change of the
  // channels with its text) and listens to the service until destroyed. Everything outlives this.
  PageNotifications(platform::Shell& shell, platform::UserNotifications& center,
                    Result<std::filesystem::path> channels_file, Clock now = std::chrono::system_clock::now);
  ~PageNotifications() override;
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;

  // Main thread, every member below. Each that talks to the service blocks until it has answered.

  // The short form of the interface (isPermissionGranted, requestPermission, notify): unlike the
  // application's permission commands it has no unbundled fallback and writes no log lines.
  Result<bool> is_permission_granted() const;
  // "granted" or "denied", or the service's error text.
  Result<std::string> request_permission() const;
  // Shows the text at once as "notification-" + the clock's whole milliseconds since the epoch, without
  // asking for permission. It is none of the page's notifications with ids: neither active nor told to
  // the page.
  Status notify(std::string title, std::string body) const;

  // Shows the notification now (in place of an active one with the same id), or keeps it until its
  // time when that is later (in place of a pending one with the same id).
  Status show(NoticeRequest request);
  // Pending notifications with these ids are not shown; other ids are skipped.
  void cancel(const std::vector<std::string>& ids);
  // Active notifications with these ids leave the screen; other ids are skipped.
  Status remove(const std::vector<std::string>& ids);
  const std::vector<Notice>& pending() const { return schedule_.pending(); }
  // Shown and neither dismissed nor removed, in the order they were first shown.
  const std::vector<Notice>& active() const { return active_; }

  // In place of a channel with the same id.
  Status create_channel(Channel channel);
  Status remove_channel(std::string_view id);
  const std::vector<Channel>& channels() const { return channels_; }

  // Each in place of an action type with the same id; all or none are registered.
  Status register_action_types(std::vector<ActionType> types);
  const std::vector<ActionType>& action_types() const { return action_types_; }

 private:
  // Service thread: passed on to the main thread.
  void chosen(const std::string& identifier, const std::string& action) override;
  void closed(const std::string& identifier) override;

  // Any thread. Runs `work` on the main thread unless the object is gone by then.
  static void post_to_main(platform::Shell& shell, std::weak_ptr<PageNotifications*> self,
                           std::move_only_function<void(PageNotifications&)> work);
  void on_main(std::move_only_function<void(PageNotifications&)> work);
  Result<Notice> settle(NoticeRequest request) const;
  Status add_request(platform::NotificationRequest request) const;
  Status deliver_now(Notice notice);
  void deliver_due();
  void remember_active(Notice notice);
  void arm_timer();
  Status store_channels(std::vector<Channel> channels);

  platform::Shell& shell_;
  platform::UserNotifications& center_;
  Result<std::filesystem::path> channels_file_;
  Clock now_;
  std::vector<Channel> channels_;
  std::vector<ActionType> action_types_;
  Schedule schedule_;
  std::vector<Notice> active_;
  std::optional<platform::TimerId> timer_;
  // Jobs sent to the main thread hold it weakly: one that runs after this is gone does nothing.
  std::shared_ptr<PageNotifications*> self_ = std::make_shared<PageNotifications*>(this);
};

}  // namespace veltro::notifications
