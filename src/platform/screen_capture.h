#pragma once
// Screen-capture audio: what the computer plays, delivered as sample buffers with a format description.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace veltro::platform {

struct AudioFormatDescription {
  bool is_sound = true;  // media type
  double sample_rate = 0;
  std::uint32_t bits_per_channel = 0;
  bool is_float = false;
};

struct AudioBufferView {
  const void* data = nullptr;
  std::size_t byte_size = 0;
  std::uint32_t channels = 0;
};

// One interleaved buffer, or one buffer per channel.
struct AudioSampleBuffer {
  std::optional<AudioFormatDescription> format;
  std::span<const AudioBufferView> buffers;
};

struct Display {
  std::string id;
};

class CaptureStream {
 public:
  // Host thread, not callback-safe.
  virtual ~CaptureStream() = default;
  // Host thread, not callback-safe. Stops capturing and waits for the completion; a failure is
  // ignored. No delivery runs once it has returned.
  virtual void stop() = 0;
};

// The rate screen-capture audio starts at; a delivery that states another rate replaces it.
inline constexpr std::uint32_t capture_audio_rate = 48000;

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Host thread, not callback-safe. The displays of the shareable content; the error text of the
  // failed query.
  virtual Result<std::vector<Display>> displays() = 0;
  // Host thread, not callback-safe. Starts capturing the display's audio (capture_audio_rate Hz, 2
  // channels) and waits until it runs; the error text of the refused start. `on_audio` runs on the
  // capture thread, where only calls marked callback-safe may be made: every call here waits for that
  // thread.
  virtual Result<std::unique_ptr<CaptureStream>> start_audio_capture(
      const Display& display, std::function<void(const AudioSampleBuffer&)> on_audio) = 0;
};

}  // namespace veltro::platform
