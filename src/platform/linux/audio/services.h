/*
 * Declares factories that hide the concrete service types: each takes a shared SoundServer and
 * returns a platform interface, so callers share a connection by passing the same pointer.
 */
#pragma once
// The three services over one shared connection.
#include <memory>

#include "platform/audio_input.h"
#include "platform/device_activity.h"
#include "platform/linux/audio/sound_server.h"
#include "platform/screen_capture.h"

namespace veltro::platform::pulse {

std::shared_ptr<AudioInput> make_input(std::shared_ptr<SoundServer> server);
std::shared_ptr<ScreenCapture> make_screen_capture(std::shared_ptr<SoundServer> server);
std::shared_ptr<DeviceActivity> make_device_activity(std::shared_ptr<SoundServer> server);

}  // namespace veltro::platform::pulse
