// Call detection over scripted device answers: which queries are made, and how failures are absorbed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/call_detection.h"
#include "fake_audio.h"

namespace veltro::app {
namespace {

using Device = fakes::FakeDeviceActivity::Device;

// One scripted scenario: the answers the fake devices give, then the snapshot and the queries
// expected from them. A Device lists its id, whether it has an input and whether it is running;
// the last two can also be failures.
struct Case {
  std::string label;
  Result<std::vector<std::uint32_t>> ids;  // an empty list: the ids of `devices`
  std::vector<Device> devices;
  Result<std::uint32_t> default_input;
  // Whether this application is recording, passed in by the caller and not asked of the devices.
  bool recording;
  bool mic_in_use;
  // The full log in order, so an extra, missing or reordered query fails the case.
  std::vector<std::string> queries;
};

const Device idle{1, true, false};
const Device running{2, true, true};

// The rows pin this order: ask for the ids, then for each nonzero id whether it has an input and,
// if so, whether it runs, stopping at the first that does. Without a find, the default device is
// asked for and, unless it is 0, whether it runs. With idle device 1 and running device 2 the scan
// ends at "running 2", so neither device 3 nor the default is queried. An own recording changes
// the result to false but not the queries.
std::vector<Case> cases() {
  return {
      {"nothing runs, no default device", {}, {idle}, 0u, false, false, {"ids", "has_input 1", "running 1", "default"}},
      {"another program records: the scan stops at the find",
       {},
       {idle, running, {3, true, true}},
       2u,
       false,
       true,
       {"ids", "has_input 1", "running 1", "has_input 2", "running 2"}},
      {"own recording, nothing else runs",
       {},
       {idle},
       1u,
       true,
       false,
       {"ids", "has_input 1", "running 1", "default", "running 1"}},
      {"own recording masks another program, devices still asked",
       {},
       {running},
       0u,
       true,
       false,
       {"ids", "has_input 2", "running 2"}},
      {"identifier 0 is skipped without a query",
       std::vector<std::uint32_t>{0, 2},
       {running},
       0u,
       false,
       true,
       {"ids", "has_input 2", "running 2"}},
      {"failed has_input skips the device",
       {},
       {{1, fail("x"), true}, running},
       0u,
       false,
       true,
       {"ids", "has_input 1", "has_input 2", "running 2"}},
      {"device without input is not asked whether it runs",
       {},
       {{1, false, true}},
       0u,
       false,
       false,
       {"ids", "has_input 1", "default"}},
      {"failed running query skips the device",
       {},
       {{1, true, fail("x")}, running},
       0u,
       false,
       true,
       {"ids", "has_input 1", "running 1", "has_input 2", "running 2"}},
      {"failed device list falls back to the default device",
       fail("x"),
       {running},
       2u,
       false,
       true,
       {"ids", "default", "running 2"}},
      {"empty device list falls back to the default device", {}, {}, 2u, false, false, {"ids", "default", "running 2"}},
      {"default device that fails its running query",
       {},
       {{1, true, fail("x")}},
       1u,
       false,
       false,
       {"ids", "has_input 1", "running 1", "default", "running 1"}},
      {"default device query fails",
       {},
       {idle},
       fail("x"),
       false,
       false,
       {"ids", "has_input 1", "running 1", "default"}},
      {"default device runs though the scan skipped it",
       {},
       {{1, false, true}},
       1u,
       false,
       true,
       {"ids", "has_input 1", "default", "running 1"}},
  };
}

TEST(CallDetection, AnswersAndQueriesFollowTheAlgorithm) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    // A new fake for each case, so its query log starts empty.
    fakes::FakeDeviceActivity activity;
    activity.ids = c.ids ? Result<std::vector<std::uint32_t>>(*c.ids) : c.ids;
    activity.devices = c.devices;
    activity.default_input = c.default_input;
    const CallDetectionSnapshot snapshot = take_call_detection_snapshot(activity, c.recording);
    EXPECT_EQ(snapshot.mic_in_use, c.mic_in_use);
    EXPECT_EQ(snapshot.is_recording, c.recording);
    EXPECT_EQ(activity.queries, c.queries);
  }
}

// Support sees each answer the snapshot was made from, a failure as its text instead of skipped.
TEST(CallDetection, ViewKeepsEveryAnswerAndFailure) {
  fakes::FakeDeviceActivity activity;
  // Four ids but three views below: 0 is left out here just as in the scan.
  activity.ids = std::vector<std::uint32_t>{0, 1, 2, 3};
  activity.devices = {{1, false, true}, {2, true, true}, {3, fail("gone"), fail("lost")}};
  activity.default_input = 2u;
  const CallDetectionView view = describe_call_detection(activity, false);
  // Device 2 alone decides this: device 1 runs but has no input, and both answers of device 3 are
  // failures.
  EXPECT_TRUE(view.snapshot.mic_in_use);
  EXPECT_EQ(view.default_input_device, 2u);
  ASSERT_TRUE(view.devices);
  ASSERT_EQ(view.devices->size(), 3u);
  const DeviceActivityView& first = (*view.devices)[0];
  EXPECT_EQ(first.id, 1u);
  EXPECT_EQ(first.has_input, false);
  EXPECT_EQ(first.running_somewhere, true);  // asked though it has no input
  const DeviceActivityView& failing = (*view.devices)[2];
  EXPECT_EQ(failing.has_input, Result<bool>(fail("gone")));
  // The failed input query did not keep the second question from being asked; each failure keeps
  // its own text.
  EXPECT_EQ(failing.running_somewhere, Result<bool>(fail("lost")));

  // The same fake now fails at both entry points, the device list and the default device.
  activity.ids = fail("server gone");
  activity.default_input = fail("server gone");
  const CallDetectionView lost = describe_call_detection(activity, true);
  // False on two grounds: no device could be found running, and an own recording masks the result
  // anyway.
  EXPECT_FALSE(lost.snapshot.mic_in_use);
  EXPECT_TRUE(lost.snapshot.is_recording);
  ASSERT_FALSE(lost.devices);
  EXPECT_EQ(lost.devices.error(), "server gone");
  EXPECT_EQ(lost.default_input_device, Result<std::uint32_t>(fail("server gone")));
}

}  // namespace
}  // namespace veltro::app
