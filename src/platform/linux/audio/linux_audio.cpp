/*
 * Creates one SoundServer and gives the same shared instance to the input, screen capture and
 * device activity services.
 */
#include "platform/linux/audio/linux_audio.h"

#include "platform/linux/audio/services.h"

namespace veltro::platform::pulse {

LinuxAudio open_sound_server() {
  auto server = std::make_shared<SoundServer>();
  return {make_input(server), make_screen_capture(server), make_device_activity(server)};
}

}  // namespace veltro::platform::pulse
