#pragma once
// The user's XDG base folders, where the application keeps what outlives a run (web profile, journals),
// the user's own folders (desktop, documents, downloads, ...) as the desktop names them, and the folder
// for temporary files.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace veltro {

enum class UserDir { data, cache, state, config };

// Any thread. $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_STATE_HOME or $XDG_CONFIG_HOME when set to an
// absolute path, else ~/.local/share, ~/.cache, ~/.local/state or ~/.config; an error when HOME is not
// absolute either.
Result<std::filesystem::path> user_dir(UserDir which);

// Any thread. $HOME when it is an absolute path.
Result<std::filesystem::path> home_dir();

// Any thread. The folder for temporary files: TMPDIR when set and non-empty, otherwise /tmp.
std::filesystem::path temp_dir();

enum class UserFolder { desktop, documents, download, music, pictures, videos };

// Any thread. The folder the user's user-dirs.dirs (in the configuration folder) names for `which`
// (XDG_DOWNLOAD_DIR="$HOME/Downloads", ...), else its usual place under the home folder (~/Desktop,
// ~/Documents, ~/Downloads, ~/Music, ~/Pictures, ~/Videos). The one file this reads.
Result<std::filesystem::path> user_folder(UserFolder which);

// What the text of a user-dirs.dirs file names for `which`: the last line that sets it to a quoted
// "$HOME/..." (under `home`) or absolute path, without its trailing slash; none when no line does.
std::optional<std::filesystem::path> user_folder_in(std::string_view user_dirs, UserFolder which,
                                                    const std::filesystem::path& home);

// Any thread. The application's own folder of that kind, user_dir(which) / <bundle id>.
Result<std::filesystem::path> app_dir(UserDir which);

// Any thread. The application's own state folder, app_dir(UserDir::state), which keeps what outlives a
// run: recording journals, the window's state.
Result<std::filesystem::path> state_directory();

// Makes every missing folder of `path` with mode 0700; those already there stay as they are. An error
// names the folder that could not be made.
Status make_private_directories(const std::filesystem::path& path);

}  // namespace veltro
