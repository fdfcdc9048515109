// The page's PNG decoding on arbitrary data: it either refuses with a text or gives an image within
// the caps whose pixels are exactly width * height * 4 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = veltro::shell::decode_png(std::span(data, size));
  if (!image) {
    if (image.error().empty()) std::abort();
    return 0;
  }
  const auto width = static_cast<std::uint64_t>(image->width);
  const auto height = static_cast<std::uint64_t>(image->height);
  if (width == 0 || height == 0 || width > veltro::shell::max_image_side || height > veltro::shell::max_image_side ||
      width * height > veltro::shell::max_image_pixels || image->rgba.size() != width * height * 4)
    std::abort();
  return 0;
}
