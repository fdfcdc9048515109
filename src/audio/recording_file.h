#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "audio/file_source.h"
#include "base/result.h"

namespace veltro::audio {

struct RecordingFile {
  std::string path;  // UTF-8, invalid bytes replaced
  std::uint64_t size = 0;
};

// Time since the Unix epoch, split so that no 128-bit arithmetic is needed.
struct EpochTime {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// The system clock, failing when it is set before the epoch.
Result<EpochTime> system_clock_time();

// The directory recordings are written to: TMPDIR when set and non-empty, otherwise /tmp.
std::filesystem::path recording_directory();

// "veltro-recording-" + nanoseconds since the epoch (decimal, no leading zeros) + ".wav".
std::string recording_file_name(EpochTime time);

// Main thread (audio_stop_recording). Writes "veltro-recording-<ns since epoch>.wav" there, created
// exclusively with mode 0600; a name that already exists is never touched.
Result<RecordingFile> write_recording_file(FileSource& wav);

// write_recording_file with the directory and the clock given; on a name clash the clock is read again.
Result<RecordingFile> write_recording_file_in(const std::filesystem::path& directory, FileSource& wav,
                                              const std::function<Result<EpochTime>()>& clock);
Result<RecordingFile> write_recording_file_in(const std::filesystem::path& directory, FilePieces wav,
                                              const std::function<Result<EpochTime>()>& clock);

// "<message> (os error N)", the way operating-system failures are described.
std::string os_error_text(int error);

}  // namespace veltro::audio
