#pragma once
// The meeting side of a recording: what the computer plays, through screen-capture audio.
#include <memory>

#include "audio/capture.h"
#include "base/result.h"
#include "platform/screen_capture.h"

namespace veltro::audio::system_audio {

// Host thread. Starts capturing the first display's audio into `target`.
Result<std::unique_ptr<platform::CaptureStream>> start(platform::ScreenCapture& capture, MeetingTarget target);

}  // namespace veltro::audio::system_audio
