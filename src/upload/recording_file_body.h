#pragma once
// A recording file as an upload's body: opened once and read while it is sent, so memory stays small
// whatever the file's size.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "base/result.h"
#include "base/unique_fd.h"
#include "upload/presigned_put.h"

namespace veltro::upload {

// Its size is the file's when it was opened. A read that fails, or finds the file shorter, fails with
// "Could not read recording file: " and a reason.
class RecordingFileBody final : public RequestBody {
 public:
  RecordingFileBody(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  Status read(std::uint64_t offset, std::span<std::uint8_t> into) override;

 private:
  UniqueFd fd_;
  std::uint64_t size_;
};

// Upload task. Opens the file at a path the recording-path rule admitted; refuses a symbolic link and
// anything but a regular file. Fails with the system's text, as by os_error_text (base/os_error.h).
Result<std::unique_ptr<RecordingFileBody>> open_recording_file(const std::filesystem::path& path);

}  // namespace veltro::upload
