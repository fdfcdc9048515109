/*
 * Picks a microphone by its position in the device list and opens it as a stream whose callbacks
 * pass samples to on_mic_data and error texts to on_stream_error.
 */
#include "audio/mic.h"

#include <string>

namespace veltro::audio::mic {

Result<platform::InputDevice> select_input_device(platform::AudioInput& input, std::uint64_t index) {
  auto devices = input.input_devices();
  if (!devices) return fail(devices.error());
  // Valid indexes end at size - 1: with two devices, 2 is refused, and so is 0 with none.
  if (index >= devices->size())
    return fail("No input device at index " + std::to_string(index) + " (refresh the device list)");
  return std::move((*devices)[index]);
}

Result<std::unique_ptr<platform::InputStream>> build_input_stream_mono(platform::AudioInput& input,
                                                                       const platform::InputDevice& device,
                                                                       const platform::InputConfig& config,
                                                                       MicTarget target) {
  // Set before the callback takes the target over, since the callback keeps its own.
  target.channels = config.channels;
  platform::InputCallbacks callbacks{
      [target = std::move(target)](platform::SampleData data) { on_mic_data(target, data); },
      [](std::string_view text) { on_stream_error(text); },
  };
  return input.build_input_stream(device, config, std::move(callbacks));
}

}  // namespace veltro::audio::mic
