#pragma once
// What a recording session records from and what it gives back, shared by the session and the
// recorder handle that serves it.
#include <memory>

#include "audio/file_source.h"
#include "platform/audio_input.h"
#include "platform/screen_capture.h"

namespace veltro::audio {

// The platform services a session records from.
struct AudioBackends {
  std::shared_ptr<platform::AudioInput> input;
  std::shared_ptr<platform::ScreenCapture> screen;
};

struct LevelPair {
  float mic = 0;
  float meeting = 0;
};

// The finished recording's WAV file, handed out in pieces: an image in memory, or mixed from the
// journal as it is written.
using WavSource = std::unique_ptr<FileSource>;

}  // namespace veltro::audio
