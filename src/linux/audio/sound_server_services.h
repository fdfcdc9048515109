/*
 * Declares the factories that put audio input, screen capture and device activity on top of a
 * SoundServer; each takes a shared_ptr, so one connection can serve all three.
 */
#pragma once
// The three services over one shared connection.
#include <memory>

#include "linux/audio/sound_server.h"
#include "platform/audio_input.h"
#include "platform/device_activity.h"
#include "platform/screen_capture.h"

namespace veltro::linux_backend {

std::shared_ptr<platform::AudioInput> make_input(std::shared_ptr<SoundServer> server);
std::shared_ptr<platform::ScreenCapture> make_screen_capture(std::shared_ptr<SoundServer> server);
std::shared_ptr<platform::DeviceActivity> make_device_activity(std::shared_ptr<SoundServer> server);

}  // namespace veltro::linux_backend
