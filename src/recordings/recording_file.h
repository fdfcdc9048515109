#pragma once
// Recording files: the directory, the one naming rule (made and recognised here), and writing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "audio/file_source.h"
#include "base/result.h"

namespace veltro::recordings {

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
// Any thread. Whether `name` has the form of a recording file name: the prefix, decimal digits, ".wav".
bool is_recording_file_name(std::string_view name);

// Main thread (audio_stop_recording). Writes "veltro-recording-<ns since epoch>.wav" there, created
// exclusively with mode 0600; a name that already exists is never touched.
Result<RecordingFile> write_recording_file(audio::FileSource& wav);

// write_recording_file with the directory and the clock given; on a name clash the clock is read again.
Result<RecordingFile> write_recording_file_in(const std::filesystem::path& directory, audio::FileSource& wav,
                                              const std::function<Result<EpochTime>()>& clock);
Result<RecordingFile> write_recording_file_in(const std::filesystem::path& directory, audio::FilePieces wav,
                                              const std::function<Result<EpochTime>()>& clock);

}  // namespace veltro::recordings
