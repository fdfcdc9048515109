#pragma once
// The Linux audio services, all served by one sound-server connection.
#include <memory>

#include "platform/audio_input.h"
#include "platform/device_activity.h"
#include "platform/diagnostics.h"
#include "platform/screen_capture.h"

namespace veltro::linux_backend {

class SoundServer;

struct LinuxAudio {
  std::shared_ptr<platform::AudioInput> input;
  std::shared_ptr<platform::ScreenCapture> screen;
  std::shared_ptr<platform::DeviceActivity> activity;
  std::shared_ptr<SoundServer> server;  // the connection the three share
};

// Any thread. Starts the client's event thread; the server (PULSE_SERVER, else the user's runtime
// socket, never autospawned) is connected on first use and again after the connection is lost, so an
// unreachable server shows as failing queries, not here.
LinuxAudio open_sound_server();

// Any thread but the connection's event thread. The server's name, version, devices and defaults, asked
// afresh.
Result<platform::SoundServerFacts> describe_sound_server(SoundServer& server);

}  // namespace veltro::linux_backend
