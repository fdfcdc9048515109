#include "shell/policy/load_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltro::shell {
namespace {

using namespace std::chrono_literals;

TEST(LoadRecovery, FailuresGetTheWordsOfTheirCause) {
  struct Case {
    LoadError error;
    bool network;
    std::optional<LoadProblem> problem;
  };
  const Case cases[] = {
      {LoadError::name_resolution, true, LoadProblem::offline},
      {LoadError::network_unreachable, true, LoadProblem::offline},
      {LoadError::refused, true, LoadProblem::no_answer},
      {LoadError::reset, true, LoadProblem::no_answer},
      {LoadError::timed_out, true, LoadProblem::no_answer},
      {LoadError::tls, true, LoadProblem::insecure},
      {LoadError::other, true, LoadProblem::failed},
      // Without a network the user is offline, unless the other end was heard from.
      {LoadError::timed_out, false, LoadProblem::offline},
      {LoadError::reset, false, LoadProblem::offline},
      {LoadError::other, false, LoadProblem::offline},
      {LoadError::refused, false, LoadProblem::no_answer},
      {LoadError::tls, false, LoadProblem::insecure},
      // A load replaced by another is no failure at all.
      {LoadError::cancelled, true, std::nullopt},
      {LoadError::cancelled, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify(c.error, c.network), c.problem) << static_cast<int>(c.error) << " network " << c.network;
  }
  // The four problems that classify can return in the table above are all retried. The two below
  // concern a page that had been running, and those are not.
  for (auto problem : {LoadProblem::offline, LoadProblem::no_answer, LoadProblem::insecure, LoadProblem::failed}) {
    EXPECT_TRUE(retries_by_itself(problem)) << problem_key(problem);
  }
  EXPECT_FALSE(retries_by_itself(LoadProblem::crashed));
  EXPECT_FALSE(retries_by_itself(LoadProblem::unresponsive));
}

TEST(LoadRecovery, PausesDoubleFromTwoSecondsToAMinuteAndStartOverAfterSuccess) {
  RetrySchedule schedule;
  std::vector<std::chrono::seconds> pauses;
  // Each call to next both returns a pause and moves the schedule on. After 32 the doubled value
  // would be 64, which the cap turns into 60 for good, until reset.
  for (int i = 0; i < 8; ++i) pauses.push_back(schedule.next());
  EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
  schedule.reset();
  EXPECT_EQ(schedule.next(), 2s);
}

TEST(LoadRecovery, APageThatDiesAgainWithinAMinuteIsReplaced) {
  using Action = RestartGuard::Action;
  RestartGuard guard;
  // The guard gets its time points from the caller, so an arbitrary start with offsets is enough.
  RestartGuard::Clock::time_point start{};
  EXPECT_EQ(guard.on_death(start), Action::reload);
  EXPECT_EQ(guard.on_death(start + 59s), Action::stand_in);
  // A minute after the last death the page gets its reload again.
  EXPECT_EQ(guard.on_death(start + 59s + 60s), Action::reload);
  EXPECT_EQ(guard.on_death(start + 59s + 60s + 1s), Action::stand_in);
}

TEST(LoadRecovery, TheBuiltInPageCarriesEngineTextAndTargetAsEscapedValues) {
  // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
  // and the a of app would be one.
  StandIn offline{LoadProblem::offline,
                  "Error resolving \xE2\x80\x9C"
                  "app.veltro.example\xE2\x80\x9D: Name or service",
                  "https://app.veltro.example/m?id=1&x=<y>#top", 4s};
  EXPECT_EQ(unreachable_page_url(offline),
            "veltro-app://localhost/unreachable.html?reason=offline"
            "&target=https%3A%2F%2Fapp.veltro.example%2Fm%3Fid%3D1%26x%3D%3Cy%3E%23top"
            "&details=Error%20resolving%20%E2%80%9Capp.veltro.example%E2%80%9D%3A%20Name%20or%20service"
            "&retry=4");
  // Markup and query separators in the engine's text stay data.
  EXPECT_EQ(query_escape("<b>&a=b+c%</b>"), "%3Cb%3E%26a%3Db%2Bc%25%3C%2Fb%3E");
  // Letters, digits and these four marks pass through unescaped, the unreserved set of URLs.
  EXPECT_EQ(query_escape("Az09-._~"), "Az09-._~");

  // Without a pause there is no retry parameter, whereas empty details still appear as an empty
  // value.
  StandIn crashed{LoadProblem::crashed, "", "http://localhost:3000/", std::nullopt};
  EXPECT_EQ(unreachable_page_url(crashed),
            "veltro-app://localhost/unreachable.html?reason=crashed&target=http%3A%2F%2Flocalhost%3A3000%2F&details=");
}

}  // namespace
}  // namespace veltro::shell
