#pragma once
// The microphone side of a recording: choosing the device by index and opening it as a mono stream.
#include <cstdint>
#include <memory>

#include "audio/capture.h"
#include "base/result.h"
#include "platform/audio_input.h"

namespace veltro::audio::mic {

// Host thread. Entry `index` of a freshly built device list.
Result<platform::InputDevice> select_input_device(platform::AudioInput& input, std::uint64_t index);

// Host thread. A stream in the device's own configuration feeding `target` through on_mic_data.
Result<std::unique_ptr<platform::InputStream>> build_input_stream_mono(platform::AudioInput& input,
                                                                       const platform::InputDevice& device,
                                                                       const platform::InputConfig& config,
                                                                       MicTarget target);

}  // namespace veltro::audio::mic
