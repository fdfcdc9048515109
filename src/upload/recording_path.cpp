/*
 * Decides which paths count as recordings, and opens, reads or deletes such files.
 * resolve_recording_path checks the name, then compares the resolved directory with the recordings
 * directory; delete_recording_file runs it first, while open_recording_file relies on its caller
 * having done so. An opened file's descriptor passes to a RecordingFileBody, which closes it when
 * destroyed.
 */
#include "upload/recording_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <regex>
#include <system_error>
#include <utility>

#include "audio/recording_file.h"

namespace veltro::upload {
namespace {

namespace fs = std::filesystem;

bool is_recording_file_name(const std::string& name) {
  // regex_match must cover the whole name, so "veltro-recording-7.wav.bak" fails, as does a name
  // without digits. The pattern is built once, on first use.
  static const std::regex pattern("veltro-recording-[0-9]+\\.wav");
  return std::regex_match(name, pattern);
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256];
  // This strerror_r returns the text's address, which need not be the buffer, so only the returned
  // pointer is used.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

Result<fs::path> resolve_recording_path(std::string_view file_path) {
  // The system reads a path up to its first NUL: one inside would make it name another file.
  if (file_path.find('\0') != std::string_view::npos) return fail("not a recording file name");
  fs::path path(file_path);
  if (!is_recording_file_name(path.filename().string())) return fail("not a recording file name");
  std::error_code error;
  // A bare file name has an empty parent and is taken relative to the current directory.
  fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path resolved_directory = fs::weakly_canonical(fs::absolute(directory, error), error);
  if (error) return fail("its directory cannot be resolved");
  fs::path recordings = fs::weakly_canonical(audio::recording_directory(), error);
  if (error) return fail("the recordings directory cannot be resolved");
  // Both sides are resolved, so a linked spelling of the directory still matches; a subdirectory
  // does not, because the paths must be equal.
  if (resolved_directory != recordings) return fail("not in the recordings directory");
  // The file name is joined unresolved, so a symbolic link there stays visible to O_NOFOLLOW and
  // lstat in the functions that use this path.
  return resolved_directory / path.filename();
}

Result<std::unique_ptr<RecordingFileBody>> open_recording_file(const fs::path& path) {
  // O_NONBLOCK keeps a planted FIFO from stalling the open; regular files ignore it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(os_error_text(errno));
  // Until the body takes over the descriptor, each refusal has to close it. The reason is built
  // before the call, so close cannot change the errno it reports.
  auto refuse = [fd](std::string reason) {
    ::close(fd);
    return fail(std::move(reason));
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse(os_error_text(errno));
  if (S_ISDIR(status.st_mode)) return refuse(os_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return refuse("not a regular file");
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<RecordingFileBody>(fd, static_cast<std::uint64_t>(status.st_size));
}

RecordingFileBody::~RecordingFileBody() {
  if (fd_ >= 0) ::close(fd_);
}

Status RecordingFileBody::read(std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    // pread may return fewer bytes than asked, so the loop continues from what is filled; the
    // explicit offset lets a repeated request read from the start again.
    ssize_t n = ::pread(fd_, into.data() + filled, into.size() - filled, static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("Could not read recording file: " + os_error_text(errno));
    if (n == 0) return fail("Could not read recording file: it became shorter while it was sent");
    filled += static_cast<std::size_t>(n);
  }
  return {};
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

}  // namespace veltro::upload
