#pragma once
// Notifications the page asked to see later, kept by the running application until they are due. Pure
// bookkeeping against a time the caller gives, so any clock (a fake one in the tests) drives it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"
#include "platform/user_notifications.h"

namespace veltro::notifications {

using TimePoint = std::chrono::system_clock::time_point;

// The page's request: the document that asked (what the user does with the notification is told to that
// document), the notice's id, text, and the channel and action type it names.
struct NoticeRequest {
  platform::CallingDocument owner;
  std::string id;
  std::string title;
  std::string body;
  std::optional<std::string> channel;
  std::optional<std::string> action_type;
  std::optional<TimePoint> at;  // when it is shown; none: at once
};

// A notification of the page's own: what the page asked for, and the request that shows it, settled when
// it was asked for.
struct Notice : NoticeRequest {
  platform::NotificationRequest request;
};

// The time `millis` after the epoch; none past what the clock holds (in the year 2262).
std::optional<TimePoint> time_after_epoch(std::uint64_t millis);
// And back: the whole milliseconds from the epoch to `at`, 0 for a time before it.
std::uint64_t epoch_millis(TimePoint at);

inline constexpr std::size_t max_pending = 256;
// A timer waits no longer than this, so a change of the wall clock is noticed within it.
inline constexpr std::chrono::milliseconds max_wait{60'000};

class Schedule {
 public:
  // Keeps the notice until its time (`at` must be set), in place of a pending one with the same id.
  Status add(Notice notice);
  // Whether a pending notice had this id.
  bool cancel(std::string_view id);
  // The notices due at `now`, earliest first (in the order they were added among equal times); they
  // are pending no longer.
  std::vector<Notice> take_due(TimePoint now);
  // How long from `now` until the next notice is due, at most max_wait; none when nothing is pending.
  std::optional<std::chrono::milliseconds> wait(TimePoint now) const;
  // Earliest first.
  const std::vector<Notice>& pending() const { return pending_; }

 private:
  std::vector<Notice> pending_;  // sorted by time, stable
};

}  // namespace veltro::notifications
