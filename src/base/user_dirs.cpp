/*
 * Works out per-user folders from the environment and creates folder chains on disk.
 * state_directory extends what user_dir finds with the bundle id; both only compute a path, and
 * make_private_directories is the function here that touches the disk.
 */
#include "base/user_dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/bundle_id.h"
#include "base/os_error.h"

namespace veltro {

Result<std::filesystem::path> user_dir(UserDir which) {
  struct Place {
    const char* variable;
    const char* under_home;
    const char* name;
  };
  // Indexed by the numeric value of UserDir, so the rows must stay in the order data, cache,
  // state.
  static constexpr Place places[] = {
      {"XDG_DATA_HOME", ".local/share", "data"},
      {"XDG_CACHE_HOME", ".cache", "cache"},
      {"XDG_STATE_HOME", ".local/state", "state"},
  };
  const Place& place = places[static_cast<int>(which)];
  // An empty or relative value counts as unset and falls through to HOME.
  if (const char* xdg = std::getenv(place.variable); xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    return std::filesystem::path(home) / place.under_home;
  return fail(std::string("no ") + place.name + " directory: neither " + place.variable +
              " nor HOME is an absolute path");
}

Result<std::filesystem::path> state_directory() {
  auto state = user_dir(UserDir::state);
  if (!state) return state;
  return *state / bundle_id;
}

Status make_private_directories(const std::filesystem::path& path) {
  std::filesystem::path at;
  // Parents come first: /a/b is tried as /, /a and then /a/b.
  for (const auto& part : path) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return fail(at.string() + ": " + os_error_text(errno));
  }
  return {};
}

}  // namespace veltro
