/*
 * Builds the three audio services around one SoundServer, which they keep alive together through
 * shared ownership.
 */
#include "linux/audio/linux_audio.h"

#include "linux/audio/sound_server_services.h"

namespace veltro::linux_backend {

LinuxAudio open_sound_server() {
  auto server = std::make_shared<SoundServer>();
  return {make_input(server), make_screen_capture(server), make_device_activity(server)};
}

}  // namespace veltro::linux_backend
