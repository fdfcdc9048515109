#pragma once
// Pictures for tray items: the icons the application carries, and pixels in the form the tray
// protocol sends them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace veltro::shell {

// Straight RGBA pixels, 8 bits per channel, rows top-down without padding.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The names a tray item's icon may be given instead of pixels: "veltro" (the application's icon),
// "veltro-recording" and "veltro-paused" (the same with a red dot or a pause sign).
inline constexpr std::string_view bundled_icon_names[] = {"veltro", "veltro-recording", "veltro-paused"};

// The bundled icon with this name, none for another name.
std::optional<IconPixels> bundled_icon(std::string_view name);

// Each pixel as 32-bit ARGB in network byte order (the bytes A, R, G, B), the colour not premultiplied.
std::vector<std::uint8_t> argb32_big_endian(std::span<const std::uint8_t> rgba);

}  // namespace veltro::shell
