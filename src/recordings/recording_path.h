#pragma once
// Which files the upload and deletion commands may touch: "veltro-recording-<digits>.wav" directly
// inside the recordings directory, judged with ".", ".." and symbolic links of the directory resolved.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace veltro::recordings {

// Any thread. The path with its directory resolved, or a short reason why it is not a recording path.
// The file itself need not exist.
Result<std::filesystem::path> resolve_recording_path(std::string_view file_path);

// Main thread (delete_recording_file). Nothing at the path is success; a symbolic link is refused.
// Fails with "Could not delete recording file: " and a reason.
Status delete_recording_file(std::string_view file_path);

}  // namespace veltro::recordings
