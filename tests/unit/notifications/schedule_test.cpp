// Notifications kept until their time, against a clock the test moves: order, replacement, cancelling,
// how long a timer waits, the bound on what is kept, and the range of the page's times.
#include "notifications/schedule.h"

#include <gtest/gtest.h>

namespace veltro::notifications {
namespace {

using namespace std::chrono_literals;

const TimePoint start = TimePoint(std::chrono::hours(24 * 365 * 56));

Notice at(std::string id, TimePoint when) {
  Notice notice;
  notice.id = std::move(id);
  notice.at = when;
  return notice;
}

std::vector<std::string> ids(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  for (const auto& notice : notices) out.push_back(notice.id);
  return out;
}

TEST(Schedule, DueNoticesComeEarliestFirstAndOnlyOnce) {
  Schedule schedule;
  ASSERT_TRUE(schedule.add(at("late", start + 10s)));
  ASSERT_TRUE(schedule.add(at("soon", start + 2s)));
  ASSERT_TRUE(schedule.add(at("tie-first", start + 5s)));
  ASSERT_TRUE(schedule.add(at("tie-second", start + 5s)));
  EXPECT_EQ(ids(schedule.pending()), (std::vector<std::string>{"soon", "tie-first", "tie-second", "late"}));

  const struct {
    TimePoint now;
    std::vector<std::string> due;
  } steps[] = {
      {start, {}},
      {start + 1999ms, {}},
      {start + 2s, {"soon"}},
      {start + 2s, {}},
      {start + 9s, {"tie-first", "tie-second"}},
      {start + 1h, {"late"}},
  };
  for (const auto& step : steps) EXPECT_EQ(ids(schedule.take_due(step.now)), step.due) << (step.now - start).count();
  EXPECT_TRUE(schedule.pending().empty());
}

TEST(Schedule, SameIdReplacesAndCancelTakesOut) {
  Schedule schedule;
  ASSERT_TRUE(schedule.add(at("a", start + 1s)));
  ASSERT_TRUE(schedule.add(at("b", start + 2s)));
  Notice later = at("a", start + 3s);
  later.title = "moved";
  ASSERT_TRUE(schedule.add(later));
  EXPECT_EQ(ids(schedule.pending()), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(schedule.pending()[1].title, "moved");

  EXPECT_TRUE(schedule.cancel("b"));
  EXPECT_FALSE(schedule.cancel("b"));
  EXPECT_FALSE(schedule.cancel("unknown"));
  EXPECT_EQ(ids(schedule.take_due(start + 2s)), std::vector<std::string>{});
  EXPECT_EQ(ids(schedule.take_due(start + 3s)), std::vector<std::string>{"a"});
}

TEST(Schedule, TimerWaitsUntilTheNextOneButNoLongerThanTheCap) {
  Schedule schedule;
  EXPECT_EQ(schedule.wait(start), std::nullopt);
  ASSERT_TRUE(schedule.add(at("far", start + 1h)));
  const struct {
    TimePoint now;
    std::chrono::milliseconds wait;
  } cases[] = {
      {start, max_wait},              // a clock change is noticed within the cap
      {start + 1h - 1500ms, 1500ms},  // then the rest exactly
      {start + 1h - 1500us, 2ms},     // never early: rounded up
      {start + 2h, 0ms},              // overdue (the clock jumped): at once
  };
  for (const auto& c : cases) EXPECT_EQ(schedule.wait(c.now), c.wait) << (c.now - start).count();
  ASSERT_TRUE(schedule.add(at("near", start + 250ms)));
  EXPECT_EQ(schedule.wait(start), 250ms);
}

TEST(Schedule, KeepsABoundedNumber) {
  Schedule schedule;
  for (std::size_t i = 0; i < max_pending; ++i) ASSERT_TRUE(schedule.add(at(std::to_string(i), start + 1s)));
  EXPECT_EQ(schedule.add(at("one more", start + 1s)), fail("too many pending notifications (at most 256)"));
  EXPECT_TRUE(schedule.add(at("7", start + 2s))) << "a replacement needs no room";
  EXPECT_EQ(schedule.pending().size(), max_pending);
}

// The page's times are milliseconds since the epoch: the clock's last millisecond is the latest it takes.
TEST(Schedule, PageTimesStopWhereTheClockDoes) {
  const struct {
    std::uint64_t millis;
    std::optional<TimePoint> time;
  } cases[] = {
      {0, TimePoint{}},
      {1'700'000'000'123, TimePoint(1'700'000'000'123ms)},
      {9'223'372'036'854, TimePoint(9'223'372'036'854ms)},
      {9'223'372'036'855, std::nullopt},
      {UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(time_after_epoch(c.millis), c.time) << c.millis;
}

}  // namespace
}  // namespace veltro::notifications
