#pragma once
// The built-in front end: files stored Brotli-compressed in the program, looked up by exact path.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltro::shell {

struct CompressedFile {
  std::string_view path;  // "/index.html"
  std::string_view mime_type;
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // decompressed
};

// The front end carried in the program.
std::span<const CompressedFile> compressed_files();

inline constexpr int default_icon_size = 32;
// The default window icon, carried in the program: a rounded square, 8-bit RGBA rows, top to bottom.
const std::array<std::uint8_t, default_icon_size * default_icon_size * 4>& default_icon_rgba();

struct BuiltinFile {
  std::string_view mime_type;
  std::string bytes;
};

class BuiltinFiles {
 public:
  // Any thread. Decompresses every file once; fails when one is damaged.
  static Result<BuiltinFiles> load(std::span<const CompressedFile> files);

  // Any thread. The file at exactly this path, or null.
  const BuiltinFile* find(std::string_view path) const;

 private:
  std::map<std::string, BuiltinFile, std::less<>> files_;
};

}  // namespace veltro::shell
