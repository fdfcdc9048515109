#pragma once
// Which files the upload and deletion commands may touch: "veltro-recording-<digits>.wav" directly
// inside the recordings directory, judged with ".", ".." and symbolic links of the directory resolved.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "upload/presigned_put.h"

namespace veltro::upload {

// Any thread. The path with its directory resolved, or a short reason why it is not a recording path.
// The file itself need not exist.
Result<std::filesystem::path> resolve_recording_path(std::string_view file_path);

// The recording opened once, read while it is sent; its size is the file's when it was opened. A read
// that fails, or finds the file shorter, fails with "Could not read recording file: " and a reason.
class RecordingFileBody final : public RequestBody {
 public:
  RecordingFileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  RecordingFileBody(const RecordingFileBody&) = delete;
  RecordingFileBody& operator=(const RecordingFileBody&) = delete;
  ~RecordingFileBody() override;
  std::uint64_t size() const override { return size_; }
  Status read(std::uint64_t offset, std::span<std::uint8_t> into) override;

 private:
  int fd_;
  std::uint64_t size_;
};

// Upload task. Opens the file at a path the rule admitted; refuses a symbolic link and anything but a
// regular file. Fails with the system's text, as by os_error_text.
Result<std::unique_ptr<RecordingFileBody>> open_recording_file(const std::filesystem::path& path);

// Main thread (delete_recording_file). Nothing at the path is success; a symbolic link is refused.
// Fails with "Could not delete recording file: " and a reason.
Status delete_recording_file(std::string_view file_path);

// "<system message> (os error N)".
std::string os_error_text(int error_number);

}  // namespace veltro::upload
