/*
 * Streams the pieces of a source into a new file named after the current time. The public
 * functions all end in the write_recording_file_in that takes a source, which creates the file,
 * hands the descriptor to write_source and write_all, and closes it. Those helpers pass errors up
 * as plain errno values with 0 for success, and only the outermost function turns them into text.
 * A source is used up by writing, so everything that can be retried happens before its first piece
 * is read.
 */
#include "recordings/recording_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/os_error.h"
#include "base/user_dirs.h"
#include "base/utf8.h"

namespace veltro::recordings {
namespace {

using audio::FilePieces;
using audio::FileSource;

constexpr std::string_view file_prefix = "veltro-recording-";
constexpr std::string_view file_suffix = ".wav";

std::string write_failure(int error) { return "Could not write recording file: " + os_error_text(error); }

// Writes every piece, as many at a time as one call takes, or returns the errno of the failed write.
int write_all(int fd, FilePieces pieces) {
  std::size_t next = 0;    // first piece not yet fully written
  std::size_t offset = 0;  // bytes of it already written
  for (;;) {
    // Also steps over empty pieces, for which offset 0 already equals the size, so trailing ones
    // cannot keep the loop going.
    while (next < pieces.size() && offset == pieces[next].size()) {
      ++next;
      offset = 0;
    }
    if (next == pieces.size()) return 0;
    std::array<iovec, 64> batch;
    std::size_t count = 0;
    for (std::size_t i = next; i < pieces.size() && count < batch.size(); ++i) {
      // Only the first piece of a batch can be partly written; the others go in whole.
      const auto piece = pieces[i].subspan(i == next ? offset : 0);
      batch[count++] = {const_cast<std::uint8_t*>(piece.data()), piece.size()};
    }
    const ssize_t written = ::writev(fd, batch.data(), static_cast<int>(count));
    if (written < 0) {
      // Interrupted before anything was written, so the same batch is built again from unchanged
      // positions.
      if (errno == EINTR) continue;
      return errno;
    }
    for (auto left = static_cast<std::size_t>(written); left > 0;) {
      const std::size_t step = std::min(left, pieces[next].size() - offset);
      offset += step;
      left -= step;
      if (offset == pieces[next].size()) {
        ++next;
        offset = 0;
      }
    }
  }
}

// Every piece the source gives, or the errno of the failed read or write.
int write_source(int fd, FileSource& source) {
  for (;;) {
    auto pieces = source.next();
    if (!pieces) return pieces.error();
    // An empty list is how a source says it has ended, as opposed to a list holding empty pieces.
    if (pieces->empty()) return 0;
    if (const int error = write_all(fd, *pieces); error != 0) return error;
  }
}

// Pieces already in memory, all given at once.
class PiecesSource final : public FileSource {
 public:
  explicit PiecesSource(FilePieces pieces) : pieces_(pieces) {
    for (const auto piece : pieces) size_ += piece.size();
  }
  std::uint64_t size() const override { return size_; }
  // The first call hands over the pieces and sets given_; later calls return the empty list that
  // ends write_source. An instance can therefore be written only once.
  std::expected<FilePieces, int> next() override { return std::exchange(given_, true) ? FilePieces{} : pieces_; }

 private:
  FilePieces pieces_;
  std::uint64_t size_ = 0;
  bool given_ = false;
};

}  // namespace

Result<EpochTime> system_clock_time() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return fail("System clock is set before the Unix epoch");
  // Rounding down leaves a remainder below one second, so the nanoseconds fit the nine digits the
  // file name gives them: 1.5 s becomes {1, 500000000}.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return EpochTime{static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>(nanoseconds.count())};
}

std::filesystem::path recording_directory() { return temp_dir(); }

std::string recording_file_name(EpochTime time) {
  std::string digits;
  // Without whole seconds the nanoseconds stand alone, unpadded, to avoid leading zeros: {0, 42}
  // gives "42". Otherwise they are padded to nine digits, so {5, 42} gives "5000000042" and not
  // "542".
  if (time.seconds == 0) {
    digits = std::to_string(time.nanoseconds);
  } else {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(time.nanoseconds));
    digits = std::to_string(time.seconds) + fraction;
  }
  return std::string(file_prefix) + digits + std::string(file_suffix);
}

bool is_recording_file_name(std::string_view name) {
  if (!name.starts_with(file_prefix) || !name.ends_with(file_suffix)) return false;
  // The prefix ends in '-' and the suffix starts with '.', so the two cannot overlap in a short
  // name and the subtraction cannot wrap. A name with nothing between them leaves no digits and is
  // refused.
  const std::string_view digits =
      name.substr(file_prefix.size(), name.size() - file_prefix.size() - file_suffix.size());
  return !digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

Result<RecordingFile> write_recording_file(FileSource& wav) {
  return write_recording_file_in(recording_directory(), wav, system_clock_time);
}

Result<RecordingFile> write_recording_file_in(const std::filesystem::path& directory, FilePieces wav,
                                              const std::function<Result<EpochTime>()>& clock) {
  PiecesSource source(wav);
  return write_recording_file_in(directory, source, clock);
}

Result<RecordingFile> write_recording_file_in(const std::filesystem::path& directory, FileSource& wav,
                                              const std::function<Result<EpochTime>()>& clock) {
  // Taken before writing and returned as the file's size; the bytes written are not counted
  // separately.
  const std::uint64_t size = wav.size();
  if (size == 0) return fail("No samples captured");
  // Recordings are private: created new with mode 0600, never through a link, never over a file
  // that is already there; a clash only means another timestamp.
  for (;;) {
    const auto time = clock();
    if (!time) return fail(time.error());
    const std::filesystem::path path = directory / recording_file_name(*time);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Nothing has been read from the source yet, so another round with a fresh clock reading
      // still writes the whole recording. A clock that keeps returning the same time would keep
      // this loop running while the file exists.
      if (errno == EEXIST) continue;
      return fail(write_failure(errno));
    }
    int error = write_source(fd, wav);
    // Closing can report a write error that was delayed until then, so it counts as a failure, but
    // an earlier error is kept as the cause.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      // A half-written recording that is reported nowhere would only be clutter.
      ::unlink(path.c_str());
      return fail(write_failure(error));
    }
    // The source hears of the file only after a successful close, and gets the path as it is on
    // disk. The returned path may differ from it where invalid UTF-8 was replaced.
    wav.saved(path);
    return RecordingFile{to_valid_utf8(path.native()), size};
  }
}

}  // namespace veltro::recordings
