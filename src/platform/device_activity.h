#pragma once
// Which capture devices run somewhere, for call detection. Every query may fail; identifier 0 stands
// for no device.
#include <cstdint>
#include <vector>

#include "base/result.h"

namespace veltro::platform {

class DeviceActivity {
 public:
  virtual ~DeviceActivity() = default;
  // Main thread. Each call asks the system afresh.
  virtual Result<std::vector<std::uint32_t>> device_ids() = 0;
  virtual Result<bool> has_input(std::uint32_t device) = 0;
  virtual Result<bool> is_running_somewhere(std::uint32_t device) = 0;
  virtual Result<std::uint32_t> default_input_device() = 0;
};

}  // namespace veltro::platform
