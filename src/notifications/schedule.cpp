/*
 * Keeps pending notices in one vector sorted by time, so the due ones form a prefix and the front
 * one sets the next wait. Adding goes through cancel, which keeps ids unique. Nothing here locks,
 * so callers must serialize access.
 */
#include "notifications/schedule.h"

#include <algorithm>

namespace veltro::notifications {

std::optional<TimePoint> time_after_epoch(std::uint64_t millis) {
  using std::chrono::milliseconds;
  // Rounded down so the largest accepted count still fits the clock after conversion.
  constexpr auto latest = std::chrono::floor<milliseconds>(TimePoint::max().time_since_epoch()).count();
  if (millis > static_cast<std::uint64_t>(latest)) return std::nullopt;
  return TimePoint(milliseconds(static_cast<milliseconds::rep>(millis)));
}

std::uint64_t epoch_millis(TimePoint at) {
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

Status Schedule::add(Notice notice) {
  // Removing the old notice first frees its slot, so a replacement fits even at 256 pending.
  const bool replaces = cancel(notice.id);
  if (!replaces && pending_.size() >= max_pending) return fail("too many pending notifications (at most 256)");
  const auto after = std::ranges::upper_bound(pending_, *notice.at, {}, [](const Notice& n) { return *n.at; });
  pending_.insert(after, std::move(notice));
  return {};
}

bool Schedule::cancel(std::string_view id) {
  return std::erase_if(pending_, [id](const Notice& notice) { return notice.id == id; }) != 0;
}

std::vector<Notice> Schedule::take_due(TimePoint now) {
  const auto end = std::ranges::upper_bound(pending_, now, {}, [](const Notice& n) { return *n.at; });
  std::vector<Notice> due(std::make_move_iterator(pending_.begin()), std::make_move_iterator(end));
  pending_.erase(pending_.begin(), end);
  return due;
}

std::optional<std::chrono::milliseconds> Schedule::wait(TimePoint now) const {
  if (pending_.empty()) return std::nullopt;
  // Rounded up so a timer is not set too short: 0.4 ms left gives 1 ms, while an overdue notice
  // clamps to 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*pending_.front().at - now);
  return std::clamp(left, std::chrono::milliseconds{0}, max_wait);
}

}  // namespace veltro::notifications
