#pragma once
// The Linux audio services, all served by one sound-server connection.
#include <memory>

#include "platform/audio_input.h"
#include "platform/device_activity.h"
#include "platform/screen_capture.h"

namespace veltro::linux_backend {

struct LinuxAudio {
  std::shared_ptr<platform::AudioInput> input;
  std::shared_ptr<platform::ScreenCapture> screen;
  std::shared_ptr<platform::DeviceActivity> activity;
};

// Any thread. Starts the client's event thread; the server (PULSE_SERVER, else the user's runtime
// socket, never autospawned) is connected on first use and again after the connection is lost, so an
// unreachable server shows as failing queries, not here.
LinuxAudio open_sound_server();

}  // namespace veltro::linux_backend
