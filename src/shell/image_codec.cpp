#include "shell/image_codec.h"

#include <png.h>

#include <string>

namespace veltro::shell {

namespace {

Status check_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return fail("an image needs a width and a height of at least 1");
  if (width > max_image_side || height > max_image_side || width * height > max_image_pixels)
    return fail("image of " + std::to_string(width) + "x" + std::to_string(height) + " is too large (at most " +
                std::to_string(max_image_side) + " pixels a side and " + std::to_string(max_image_pixels) + " pixels)");
  return {};
}

// Frees what the reader holds however the decoding ends.
struct PngReader {
  png_image image{};
  PngReader() { image.version = PNG_IMAGE_VERSION; }
  ~PngReader() { png_image_free(&image); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  std::unexpected<std::string> failure() const { return fail("invalid PNG: " + std::string(image.message)); }
};

}  // namespace

Result<Image> decode_png(std::span<const std::uint8_t> png) {
  if (png.empty()) return fail("invalid PNG: no data");
  if (png.size() > max_png_bytes)
    return fail("PNG data of " + std::to_string(png.size()) + " bytes is too large (at most " +
                std::to_string(max_png_bytes) + ")");
  PngReader reader;
  // Reads the header only: the size is known, and judged, before any pixel is decoded.
  if (png_image_begin_read_from_memory(&reader.image, png.data(), png.size()) == 0) return reader.failure();
  if (auto size = check_size(reader.image.width, reader.image.height); !size) return fail(size.error());
  reader.image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(reader.image.width);
  out.height = static_cast<int>(reader.image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(reader.image));
  if (png_image_finish_read(&reader.image, nullptr, out.rgba.data(), 0, nullptr) == 0) return reader.failure();
  return out;
}

Result<Image> image_from_rgba(std::uint64_t width, std::uint64_t height, std::vector<std::uint8_t> rgba) {
  if (auto size = check_size(width, height); !size) return fail(size.error());
  const std::uint64_t expected = width * height * 4;
  if (rgba.size() != expected)
    return fail("RGBA pixels of " + std::to_string(width) + "x" + std::to_string(height) + " take " +
                std::to_string(expected) + " bytes, not " + std::to_string(rgba.size()));
  Image out;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.rgba = std::move(rgba);
  return out;
}

}  // namespace veltro::shell
