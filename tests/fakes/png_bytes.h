#pragma once
// PNG data for the tests, written by libpng from pixels the test chooses.
#include <png.h>

#include <cstdint>
#include <vector>

namespace veltro::fakes {

// `pixels` in libpng's `format` (PNG_FORMAT_RGBA, PNG_FORMAT_GRAY, ...), rows top-down; empty on failure.
inline std::vector<std::uint8_t> png_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                           const void* pixels, bool sixteen_bit = false) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  png_alloc_size_t size = 0;
  if (png_image_write_get_memory_size(image, size, sixteen_bit ? 0 : 1, pixels, 0, nullptr) == 0) return {};
  std::vector<std::uint8_t> out(size);
  if (png_image_write_to_memory(&image, out.data(), &size, sixteen_bit ? 0 : 1, pixels, 0, nullptr) == 0) return {};
  out.resize(size);
  return out;
}

}  // namespace veltro::fakes
