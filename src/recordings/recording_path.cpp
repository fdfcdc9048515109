#include "recordings/recording_path.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "base/os_error.h"
#include "recordings/recording_file.h"

namespace veltro::recordings {
namespace {

namespace fs = std::filesystem;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A recording is up to hundreds of megabytes of memory this process has not touched before. Backed
// by huge pages, filling it takes one page fault per 2 MB instead of one per 4 KB, and those faults
// otherwise cost more than the read itself. Only a hint: the kernel may decline.
void prefer_huge_pages(std::vector<std::uint8_t>& bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
  auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  std::uintptr_t last = (begin + bytes.capacity()) & ~(huge_page - 1);
  if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)bytes;
#endif
}

}  // namespace

Result<fs::path> resolve_recording_path(std::string_view file_path) {
  fs::path path(file_path);
  if (!is_recording_file_name(path.filename().string())) return fail("not a recording file name");
  std::error_code error;
  fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path resolved_directory = fs::weakly_canonical(fs::absolute(directory, error), error);
  if (error) return fail("its directory cannot be resolved");
  fs::path recordings = fs::weakly_canonical(recording_directory(), error);
  if (error) return fail("the recordings directory cannot be resolved");
  if (resolved_directory != recordings) return fail("not in the recordings directory");
  return resolved_directory / path.filename();
}

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& path) {
  // O_NONBLOCK keeps a planted FIFO from stalling the open; regular files ignore it.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return fail(os_error_text(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return fail(os_error_text(errno));
  if (S_ISDIR(status.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail("not a regular file");

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  prefer_huge_pages(bytes);  // before the first touch
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) break;  // the file shrank
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  // Whatever was appended since fstat.
  std::uint8_t more[64 * 1024];
  for (;;) {
    ssize_t n = ::read(file.get(), more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) break;
    bytes.insert(bytes.end(), more, more + n);
  }
  return bytes;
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
