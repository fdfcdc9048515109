#pragma once
// Whether some program is using a capture device while this application is not recording.
#include <cstdint>
#include <vector>

#include "platform/device_activity.h"

namespace veltro::app {

struct CallDetectionSnapshot {
  bool mic_in_use = false;
  bool is_recording = false;
};

// Main thread. `recording` is the recorder's answer, asked before the devices; the device services are
// asked afresh and every failure is absorbed.
CallDetectionSnapshot take_call_detection_snapshot(platform::DeviceActivity& activity, bool recording);

// One device as the device services answer for it.
struct DeviceActivityView {
  std::uint32_t id = 0;
  Result<bool> has_input;
  Result<bool> running_somewhere;
};

// What the snapshot is made from, for support: every answer kept, failures included.
struct CallDetectionView {
  CallDetectionSnapshot snapshot;
  Result<std::vector<DeviceActivityView>> devices;  // identifier 0 left out
  Result<std::uint32_t> default_input_device;       // 0: none
};

// Main thread. The snapshot, then each device and the default device asked once more.
CallDetectionView describe_call_detection(platform::DeviceActivity& activity, bool recording);

}  // namespace veltro::app
