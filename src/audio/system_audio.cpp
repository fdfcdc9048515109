/*
 * Opens an audio capture on the first display listed and hands each delivered buffer to the
 * meeting target; a failure at any step comes back as text.
 */
#include "audio/system_audio.h"

namespace veltro::audio::system_audio {

Result<std::unique_ptr<platform::CaptureStream>> start(platform::ScreenCapture& capture, MeetingTarget target) {
  auto displays = capture.displays();
  if (!displays)
    return fail("Could not access shareable content (grant Screen Recording in System Settings): " + displays.error());
  if (displays->empty()) return fail("No display found for system audio capture");
  // The callback owns the target, since it runs after this function has returned.
  auto stream = capture.start_audio_capture(
      displays->front(),
      [target = std::move(target)](const platform::AudioSampleBuffer& buffer) { on_system_audio(target, buffer); });
  if (!stream)
    return fail("Could not start system audio capture (check Screen Recording permission): " + stream.error());
  // Moved because a unique_ptr cannot be copied.
  return std::move(*stream);
}

}  // namespace veltro::audio::system_audio
