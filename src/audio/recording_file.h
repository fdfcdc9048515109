#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"

namespace veltro::audio {

struct RecordingFile {
  std::string path;  // UTF-8, invalid bytes replaced
  std::uint64_t size = 0;
};

// The directory recordings are written to: TMPDIR when set, otherwise /tmp.
std::filesystem::path recording_directory();

// Main thread (audio_stop_recording). Writes "veltro-recording-<ns since epoch>.wav" there, created
// exclusively with mode 0600; a name that already exists is never touched.
Result<RecordingFile> write_recording_file(std::span<const std::uint8_t> wav);

}  // namespace veltro::audio
