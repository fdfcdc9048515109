#pragma once
// The application's own state folder, private to the user, which keeps what outlives a run: recording
// journals, the window's state.
#include <filesystem>

#include "base/result.h"

namespace veltro {

// Any thread. $XDG_STATE_HOME (when set to an absolute path, else ~/.local/state) / <bundle id>.
Result<std::filesystem::path> state_directory();

// Makes every missing directory of `path` with mode 0700; those already there stay as they are. The
// error names the directory and the system's reason.
Status make_private_directories(const std::filesystem::path& path);

}  // namespace veltro
