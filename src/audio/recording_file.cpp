#include "audio/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/utf8.h"

namespace veltro::audio {
namespace {

// "<message> (os error N)", the way operating-system failures are described to the page.
std::string os_error_text(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

std::string write_failure(int error) { return "Could not write recording file: " + os_error_text(error); }

Result<EpochTime> system_clock_time() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return fail("System clock is set before the Unix epoch");
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return EpochTime{static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>(nanoseconds.count())};
}

// Writes everything or returns the errno of the failed write.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

std::filesystem::path recording_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

std::string recording_file_name(EpochTime time) {
  std::string digits;
  if (time.seconds == 0) {
    digits = std::to_string(time.nanoseconds);
  } else {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(time.nanoseconds));
    digits = std::to_string(time.seconds) + fraction;
  }
  return "veltro-recording-" + digits + ".wav";
}

Result<RecordingFile> write_recording_file(std::span<const std::uint8_t> wav) {
  return write_recording_file_in(recording_directory(), wav, system_clock_time);
}

Result<RecordingFile> write_recording_file_in(const std::filesystem::path& directory, std::span<const std::uint8_t> wav,
                                              const std::function<Result<EpochTime>()>& clock) {
  if (wav.empty()) return fail("No samples captured");
  // Recordings are private: created new with mode 0600, never through a link, never over a file
  // that is already there; a clash only means another timestamp.
  for (;;) {
    const auto time = clock();
    if (!time) return fail(time.error());
    const std::filesystem::path path = directory / recording_file_name(*time);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(write_failure(errno));
    }
    int error = write_all(fd, wav);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      // A half-written recording that is reported nowhere would only be clutter.
      ::unlink(path.c_str());
      return fail(write_failure(error));
    }
    return RecordingFile{to_valid_utf8(path.native()), wav.size()};
  }
}

}  // namespace veltro::audio
