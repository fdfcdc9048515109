/*
 * Opens a recording and serves its bytes by position as an upload body. The size is fixed at
 * opening, and each read names its own offset, so a repeated request can start over on the same
 * descriptor.
 */
#include "upload/recording_file_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/os_error.h"

namespace veltro::upload {

Result<std::unique_ptr<RecordingFileBody>> open_recording_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a planted FIFO from stalling the open; regular files ignore it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail(os_error_text(errno));
  // Asking the descriptor, not the path, ties the checks to the very file that will be read.
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(os_error_text(errno));
  if (S_ISDIR(status.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail("not a regular file");
  (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<RecordingFileBody>(std::move(fd), static_cast<std::uint64_t>(status.st_size));
}

Status RecordingFileBody::read(std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    ssize_t n = ::pread(fd_.get(), into.data() + filled, into.size() - filled, static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("Could not read recording file: " + os_error_text(errno));
    // End of file before the span is full leaves fewer bytes than the size already announced.
    if (n == 0) return fail("Could not read recording file: it became shorter while it was sent");
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace veltro::upload
