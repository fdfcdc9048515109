/*
 * Finds the user's folders from the environment and from the text of user-dirs.dirs, and makes
 * missing folders with owner-only mode. For the application's folders, user_dir picks the base,
 * app_dir adds the bundle id and state_directory is app_dir for one kind. For the user's own
 * folders, user_folder reads the file, lets user_folder_in interpret it and falls back to a fixed
 * name under the home folder. Nothing is cached, so a changed environment shows at the next call.
 */
#include "base/user_dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
  // Indexed by the enum's value, so the rows must keep the order of UserDir: UserDir::state is 2
  // and picks XDG_STATE_HOME.
  static constexpr Place places[] = {
      {"XDG_DATA_HOME", ".local/share", "data"},
      {"XDG_CACHE_HOME", ".cache", "cache"},
      {"XDG_STATE_HOME", ".local/state", "state"},
      {"XDG_CONFIG_HOME", ".config", "configuration"},
  };
  const Place& place = places[static_cast<int>(which)];
  if (const char* xdg = std::getenv(place.variable); xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    return std::filesystem::path(home) / place.under_home;
  return fail(std::string("no ") + place.name + " directory: neither " + place.variable +
              " nor HOME is an absolute path");
}

Result<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return std::filesystem::path(home);
  return fail("no home directory: HOME is not an absolute path");
}

std::filesystem::path temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

namespace {

struct FolderName {
  std::string_view variable;
  std::string_view usual;  // under the home folder
};

// The rows follow the order of UserFolder, whose value is the index; a folder added to one must be
// added to the other at the same place.
constexpr FolderName folder_names[] = {
    {"XDG_DESKTOP_DIR", "Desktop"}, {"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_DOWNLOAD_DIR", "Downloads"},
    {"XDG_MUSIC_DIR", "Music"},     {"XDG_PICTURES_DIR", "Pictures"},   {"XDG_VIDEOS_DIR", "Videos"},
};

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The value of one `VARIABLE="..."` line, its shell escapes resolved; none for another line.
std::optional<std::string> quoted_value(std::string_view line, std::string_view variable) {
  line = skip_blanks(line);
  if (!line.starts_with(variable)) return std::nullopt;
  line = skip_blanks(line.substr(variable.size()));
  // This also turns away a longer name that merely begins with `variable`, since only blanks may
  // stand before the "=".
  if (!line.starts_with('=')) return std::nullopt;
  line = skip_blanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '"') return value;
    // The backslash is dropped and the character after it taken as it is, so an escaped quote
    // joins the value instead of ending it: "a\"b" gives a"b.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  return std::nullopt;  // no closing quote
}

}  // namespace

std::optional<std::filesystem::path> user_folder_in(std::string_view user_dirs, UserFolder which,
                                                    const std::filesystem::path& home) {
  const auto variable = folder_names[static_cast<int>(which)].variable;
  std::optional<std::filesystem::path> found;
  while (!user_dirs.empty()) {
    const auto end = user_dirs.find('\n');
    const auto line = user_dirs.substr(0, end);
    user_dirs = end == std::string_view::npos ? std::string_view() : user_dirs.substr(end + 1);
    auto value = quoted_value(line, variable);
    // A line skipped here or below leaves an earlier match in `found`.
    if (!value) continue;
    std::string path;
    // With home /home/u, "$HOME/Music/" leaves the rest "/Music/" and ends as /home/u/Music; a
    // bare "$HOME" leaves an empty rest and names the home folder itself.
    if (value->starts_with("$HOME")) {
      const auto rest = std::string_view(*value).substr(5);
      if (!rest.empty() && rest.front() != '/') continue;  // $HOMEWORK is not under $HOME
      path = home.string() + std::string(rest);
    } else if (value->starts_with('/')) {
      path = *value;
    } else {
      continue;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    found = std::filesystem::path(path);
  }
  return found;
}

Result<std::filesystem::path> user_folder(UserFolder which) {
  auto home = home_dir();
  if (!home) return home;
  if (auto config = user_dir(UserDir::config)) {
    // A file that cannot be opened reads as empty text, which names no folder, so the usual one is
    // returned.
    std::ifstream in(*config / "user-dirs.dirs", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (auto named = user_folder_in(text, which, *home)) return *named;
  }
  return *home / folder_names[static_cast<int>(which)].usual;
}

Result<std::filesystem::path> app_dir(UserDir which) {
  auto dir = user_dir(which);
  if (!dir) return dir;
  return *dir / bundle_id;
}

Result<std::filesystem::path> state_directory() { return app_dir(UserDir::state); }

Status make_private_directories(const std::filesystem::path& path) {
  std::filesystem::path at;
  for (const auto& part : path) {
    at /= part;
    // mkdir makes one level only, so parents come first: for /a/b it tries /, /a and /a/b, and
    // EEXIST counts as done.
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return fail(at.string() + ": " + os_error_text(errno));
  }
  return {};
}

}  // namespace veltro
