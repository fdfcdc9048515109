#pragma once
// Whether some program is using a capture device while this application is not recording.
#include "platform/device_activity.h"

namespace veltro::app {

struct CallDetectionSnapshot {
  bool mic_in_use = false;
  bool is_recording = false;
};

// Main thread. `recording` is the recorder's answer, asked before the devices; the device services are
// asked afresh and every failure is absorbed.
CallDetectionSnapshot take_call_detection_snapshot(platform::DeviceActivity& activity, bool recording);

}  // namespace veltro::app
