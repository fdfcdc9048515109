#pragma once
// The user's XDG base folders, where the application keeps what outlives a run (web profile, journals).
#include <filesystem>

#include "base/result.h"

namespace veltro {

enum class UserDir { data, cache, state };

// Any thread. $XDG_DATA_HOME, $XDG_CACHE_HOME or $XDG_STATE_HOME when set to an absolute path, else
// ~/.local/share, ~/.cache or ~/.local/state; an error when HOME is not absolute either.
Result<std::filesystem::path> user_dir(UserDir which);

// Any thread. The application's own state folder, user_dir(UserDir::state) / <bundle id>, which keeps what
// outlives a run: recording journals, the window's state.
Result<std::filesystem::path> state_directory();

// Makes every missing folder of `path` with mode 0700; those already there stay as they are. An error
// names the folder that could not be made.
Status make_private_directories(const std::filesystem::path& path);

}  // namespace veltro
