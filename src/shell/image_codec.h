#pragma once
// Images from what a page hands over (PNG data, or RGBA pixels with a size), decoded without trusting
// it: the data, the dimensions and the pixel count are capped before anything of their size is made.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "shell/image.h"

namespace veltro::shell {

inline constexpr std::size_t max_png_bytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t max_image_side = 4096;
inline constexpr std::uint64_t max_image_pixels = 4 * 1024 * 1024;  // 16 MiB of RGBA

// Any thread. Every PNG colour type and depth, as 8-bit straight RGBA (16-bit channels are reduced,
// gamma-encoded ones converted to sRGB); the first frame of an animated one.
Result<Image> decode_png(std::span<const std::uint8_t> png);

// Any thread. Pixels as the page wrote them: width * height * 4 bytes, rows top-down.
Result<Image> image_from_rgba(std::uint64_t width, std::uint64_t height, std::vector<std::uint8_t> rgba);

}  // namespace veltro::shell
