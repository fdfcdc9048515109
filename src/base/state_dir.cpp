/*
 * Derives the state path from the environment and creates directory chains from the outermost
 * level inwards.
 */
#include "base/state_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/bundle_id.h"
#include "base/os_error.h"

namespace veltro {

Result<std::filesystem::path> state_directory() {
  std::filesystem::path state;
  // An unset, empty or relative value falls through to HOME.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return fail("no state directory: neither XDG_STATE_HOME nor HOME is an absolute path");
  }
  return state / bundle_id;
}

Status make_private_directories(const std::filesystem::path& path) {
  std::filesystem::path at;
  for (const auto& part : path) {
    at /= part;
    // mkdir makes one level only, so a/b tries a, then a/b. EEXIST is the usual answer for leading
    // levels and must not stop the loop.
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return fail(at.string() + ": " + os_error_text(errno));
  }
  return {};
}

}  // namespace veltro
