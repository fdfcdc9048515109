#pragma once
// The audio input library: input devices, their default configuration and input streams.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace veltro::platform {

// A device's sample format. A recording takes I16 and F32, and refuses I32.
enum class SampleFormat { I16, I32, F32 };

constexpr std::string_view short_name(SampleFormat format) {
  constexpr std::string_view names[] = {"I16", "I32", "F32"};
  return names[static_cast<int>(format)];
}

struct InputConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  SampleFormat format = SampleFormat::F32;
};

// One delivery of interleaved samples in the stream's format.
using SampleData = std::variant<std::span<const std::int16_t>, std::span<const float>>;

// Run on the capture thread, where only calls marked callback-safe may be made: every call below
// waits for that thread, or for the sound server it serves.
struct InputCallbacks {
  std::function<void(SampleData)> on_data;         // capture thread
  std::function<void(std::string_view)> on_error;  // capture thread; also told when the device is lost
};

class InputStream {
 public:
  // Host thread, not callback-safe. Stops the stream; no callback runs once the destructor has returned.
  virtual ~InputStream() = default;
  // Host thread, not callback-safe.
  virtual Status play() = 0;
};

struct InputDevice {
  std::string id;  // the backend's own name for the device
};

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // Any thread, not callback-safe. Input-capable devices in the backend's order, asked afresh on every
  // call. Failures read "A backend-specific error has occurred: " + detail.
  virtual Result<std::vector<InputDevice>> input_devices() = 0;
  // Any thread, not callback-safe. The device's human-readable name; failures as for input_devices.
  virtual Result<std::string> device_name(const InputDevice& device) = 0;
  // Host thread, not callback-safe. The device's current input format.
  virtual Result<InputConfig> default_input_config(const InputDevice& device) = 0;
  // Host thread, not callback-safe. A stream in exactly `config`, not yet playing.
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const InputDevice& device, const InputConfig& config,
                                                                  InputCallbacks callbacks) = 0;
};

}  // namespace veltro::platform
