/*
 * Finds, prepares and clears the web engine's folders, with a file lock between running
 * applications and a clear. web_profile only computes paths; open_web_profile takes a shared lock,
 * moves former folders in, then creates what is missing and sets the modes; clear_web_profile
 * needs the lock exclusively and removes old and new folders alike. The lock lasts as long as its
 * descriptor, so the caller of open_web_profile must keep the result.
 */
#include "shell/policy/web_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/bundle_id.h"
#include "base/log.h"
#include "base/os_error.h"
#include "base/user_dirs.h"

namespace veltro::shell {
namespace {

std::string failure(const std::filesystem::path& path, int error) {
  return path.string() + ": " + os_error_text(error);
}

// The lock file, made (with its folder) when missing.
Result<UniqueFd> open_lock(const WebProfile& profile) {
  if (auto made = make_private_directories(profile.lock().parent_path()); !made) return fail(made.error());
  // O_NOFOLLOW refuses a symbolic link in the file's place. O_CLOEXEC matters for the lock too: a
  // program started from here would otherwise inherit the descriptor and could hold the lock after
  // we quit.
  UniqueFd lock(::open(profile.lock().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return fail(failure(profile.lock(), errno));
  return lock;
}

// The former folder becomes the profile's when the profile has none yet; the data keeps its layout,
// which the engine derives from the base folder alike in both places.
void move_former(const std::filesystem::path& former, const std::filesystem::path& current) {
  std::error_code error;
  // An existing profile wins and is never merged with or overwritten by the former folder.
  if (std::filesystem::exists(current, error) || !std::filesystem::is_directory(former, error)) return;
  // rename does not create the target's parent. A failure here or in the rename is only logged,
  // and the former folder stays where it was.
  if (auto made = make_private_directories(current.parent_path()); !made) {
    log_line("web data not moved from " + former.string() + ": " + made.error());
  } else if (std::rename(former.c_str(), current.c_str()) != 0) {
    log_line("web data not moved from " + former.string() + ": " + failure(current, errno));
  } else {
    log_line("web data moved from " + former.string() + " to " + current.string());
  }
}

Status make_private_directory(const std::filesystem::path& path) {
  if (auto made = make_private_directories(path); !made) return made;
  // Creating a folder says nothing about the mode of one already there, such as a folder just
  // moved in, so it is set explicitly.
  if (::chmod(path.c_str(), 0700) != 0) return fail(failure(path, errno));
  return {};
}

}  // namespace

Result<WebProfile> web_profile() {
  auto data = user_dir(UserDir::data);
  if (!data) return fail(data.error());
  auto cache = user_dir(UserDir::cache);
  if (!cache) return fail(cache.error());
  return WebProfile{*data / bundle_id / "web", *cache / bundle_id / "web", *data / former_profile_name,
                    *cache / former_profile_name};
}

Result<UniqueFd> open_web_profile(const WebProfile& profile) {
  auto lock = open_lock(profile);
  if (!lock) return fail(lock.error());
  // Shared, so several applications can hold the profile at once; it blocks while a clear has it,
  // and a signal that interrupts the wait just starts it again.
  while (::flock(lock->get(), LOCK_SH) != 0) {
    if (errno != EINTR) return fail(failure(profile.lock(), errno));
  }
  // Has to come before the folders are made below: once the current folder exists, nothing is
  // moved.
  move_former(profile.former_data, profile.data);
  move_former(profile.former_cache, profile.cache);
  for (const auto& folder : {profile.data, profile.cache}) {
    if (auto made = make_private_directory(folder); !made) return fail(made.error());
  }
  // The engine opens the file it finds, and its journal files take the file's mode.
  UniqueFd cookies(::open(profile.cookies().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!cookies || ::fchmod(cookies.get(), 0600) != 0) return fail(failure(profile.cookies(), errno));
  return lock;
}

Status clear_web_profile(const WebProfile& profile) {
  auto lock = open_lock(profile);
  if (!lock) return fail(lock.error());
  // Does not wait: an application may hold its shared lock for hours, so a held lock is reported
  // at once.
  if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail(std::string(profile_in_use));
    return fail(failure(profile.lock(), errno));
  }
  // The former folders go as well, or the next open would move their old data back in. A missing
  // folder is no error to remove_all; a real one stops the loop, leaving later folders in place.
  for (const auto& folder : {profile.data, profile.cache, profile.former_data, profile.former_cache}) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error) return fail(folder.string() + ": " + error.message());
  }
  return {};
}

}  // namespace veltro::shell
