#include "app/call_detection.h"

namespace veltro::app {
namespace {

bool holds_true(const Result<bool>& answer) { return answer && *answer; }

// The first device in the list that can capture and runs somewhere; failed queries skip a device.
bool any_capture_device_running(platform::DeviceActivity& activity) {
  auto ids = activity.device_ids();
  if (!ids) return false;
  for (std::uint32_t id : *ids) {
    if (id == 0) continue;
    if (!holds_true(activity.has_input(id))) continue;
    if (holds_true(activity.is_running_somewhere(id))) return true;
  }
  return false;
}

bool default_input_running(platform::DeviceActivity& activity) {
  auto device = activity.default_input_device();
  if (!device || *device == 0) return false;
  return holds_true(activity.is_running_somewhere(*device));
}

}  // namespace

CallDetectionSnapshot take_call_detection_snapshot(platform::DeviceActivity& activity, bool recording) {
  // Queried even while recording: the flag only masks the answer, as our own capture keeps a device running.
  const bool in_use = any_capture_device_running(activity) || default_input_running(activity);
  return {in_use && !recording, recording};
}

CallDetectionView describe_call_detection(platform::DeviceActivity& activity, bool recording) {
  CallDetectionView view{take_call_detection_snapshot(activity, recording), std::vector<DeviceActivityView>{},
                         activity.default_input_device()};
  auto ids = activity.device_ids();
  if (!ids) {
    view.devices = fail(ids.error());
    return view;
  }
  for (std::uint32_t id : *ids)
    if (id != 0) view.devices->push_back({id, activity.has_input(id), activity.is_running_somewhere(id)});
  return view;
}

}  // namespace veltro::app
