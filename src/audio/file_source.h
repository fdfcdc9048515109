#pragma once
// A recording file's bytes, handed to the file writer a few pieces at a time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

namespace veltro::audio {

// The file's bytes in order, written one after the other.
using FilePieces = std::span<const std::span<const std::uint8_t>>;

class FileSource {
 public:
  virtual ~FileSource() = default;

  // The file's size in bytes.
  virtual std::uint64_t size() const = 0;
  // The next pieces, valid until the following call; none once every byte was given. An errno when
  // the bytes could not be had.
  virtual std::expected<FilePieces, int> next() = 0;
  // Every byte is written to the file at `path`.
  virtual void saved(const std::filesystem::path& /*path*/) {}
};

}  // namespace veltro::audio
