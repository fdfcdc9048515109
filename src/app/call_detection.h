#pragma once
// Whether some program is using a capture device while this application is not recording.
#include <atomic>

#include "platform/device_activity.h"

namespace veltro::app {

struct CallDetectionSnapshot {
  bool mic_in_use = false;
  bool is_recording = false;
};

// Main thread. Reads `recording_flag` once, asks the device services afresh and absorbs every failure.
CallDetectionSnapshot take_call_detection_snapshot(platform::DeviceActivity& activity,
                                                   const std::atomic<bool>& recording_flag);

}  // namespace veltro::app
