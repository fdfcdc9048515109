/*
 * Accepts a path from a caller only if it names a recording directly inside the recordings
 * directory, and deletes such files. Deletion goes through resolve_recording_path first and works
 * on the path it returns.
 */
#include "recordings/recording_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/os_error.h"
#include "recordings/recording_file.h"

namespace veltro::recordings {

namespace fs = std::filesystem;

Result<fs::path> resolve_recording_path(std::string_view file_path) {
  // The system reads a path up to its first NUL: one inside would make it name another file.
  if (file_path.find('\0') != std::string_view::npos) return fail("not a recording file name");
  fs::path path(file_path);
  if (!is_recording_file_name(path.filename().string())) return fail("not a recording file name");
  std::error_code error;
  // A bare file name has no parent and is taken relative to the current directory.
  fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path resolved_directory = fs::weakly_canonical(fs::absolute(directory, error), error);
  if (error) return fail("its directory cannot be resolved");
  fs::path recordings = fs::weakly_canonical(recording_directory(), error);
  if (error) return fail("the recordings directory cannot be resolved");
  // Both sides are resolved, so a TMPDIR reached through a link still matches.
  if (resolved_directory != recordings) return fail("not in the recordings directory");
  // The last component stays unresolved, which lets the lstat in delete_recording_file see a link
  // there.
  return resolved_directory / path.filename();
}

Status delete_recording_file(std::string_view file_path) {
  auto path = resolve_recording_path(file_path);
  if (!path) return fail("Could not delete recording file: " + path.error());
  struct stat status {};
  if (::lstat(path->c_str(), &status) != 0) return {};  // nothing there: nothing to do
  if (S_ISLNK(status.st_mode)) return fail("Could not delete recording file: a symbolic link");
  if (::unlink(path->c_str()) != 0) return fail("Could not delete recording file: " + os_error_text(errno));
  return {};
}

}  // namespace veltro::recordings
