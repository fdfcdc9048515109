#pragma once
// Recordings interrupted by a crash, a kill or a power cut come back at the next start: each journal
// that no live process holds becomes a recording file, exactly as Stop would have written it.
#include <filesystem>
#include <vector>

#include "recordings/recording_file.h"

namespace veltro::recordings {

// At startup. Recovers the journals under journal_root() into recording_directory(): one log line
// per file; a journal that cannot be turned into a file is logged and kept. Nothing happens when
// there is no state directory.
void recover_recordings();

// recover_recordings with the places given; the files written, oldest recording first.
std::vector<RecordingFile> recover_journals(const std::filesystem::path& root, const std::filesystem::path& directory);

// Any thread. The files recovered by this process that still exist, oldest first.
std::vector<RecordingFile> recovered_recordings();

}  // namespace veltro::recordings
