/*
 * Builds tray pictures by copying the application's icon and painting a badge over the copy's
 * lower right quarter. The name picks the badge, and an unlisted name yields no icon. A separate
 * conversion reorders RGBA bytes for the tray protocol and works on pixels from any source.
 */
#include "shell/tray_icons.h"

#include <algorithm>
#include <iterator>

#include "shell/builtin_files.h"

namespace veltro::shell {

namespace {

struct Colour {
  std::uint8_t r, g, b;
};

// Does no bounds check, so callers keep x and y inside the icon; alpha 255 makes the badge opaque
// over transparent areas.
void paint(IconPixels& icon, int x, int y, Colour colour) {
  auto* pixel = &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
  pixel[0] = colour.r;
  pixel[1] = colour.g;
  pixel[2] = colour.b;
  pixel[3] = 255;
}

// A badge in the lower right quarter, where it stays readable at the panel's small sizes.
void add_dot(IconPixels& icon) {
  const int centre = icon.width * 3 / 4, radius = icon.width / 4;
  for (int y = centre - radius; y < centre + radius; ++y)
    for (int x = centre - radius; x < centre + radius; ++x) {
      // Doubled coordinates measure from pixel centres without fractions. At width 32, centre is
      // 24, radius 8 and edge 256: distances up to 153 are red, the rest up to 256 form the white
      // ring.
      const int dx = 2 * (x - centre) + 1, dy = 2 * (y - centre) + 1;
      const int distance = dx * dx + dy * dy, edge = 4 * radius * radius;
      if (distance <= edge) paint(icon, x, y, distance > edge * 3 / 5 ? Colour{255, 255, 255} : Colour{220, 38, 38});
    }
}

void add_pause_sign(IconPixels& icon) {
  // Five equal columns over the lower right quarter: white, bar, white, bar, white.
  const int half = icon.width / 2;
  for (int y = icon.height / 2; y < icon.height; ++y)
    for (int x = half; x < icon.width; ++x) {
      // At width 32, half is 16: offsets 4 to 6 and 10 to 12 give columns 1 and 3, the bars.
      const int column = (x - half) * 5 / half;
      paint(icon, x, y, column % 2 == 1 ? Colour{245, 158, 11} : Colour{255, 255, 255});
    }
}

}  // namespace

std::optional<IconPixels> bundled_icon(std::string_view name) {
  if (std::ranges::find(bundled_icon_names, name) == std::end(bundled_icon_names)) return std::nullopt;
  const auto& app = default_icon_rgba();
  IconPixels icon{default_icon_size, default_icon_size, {app.begin(), app.end()}};
  if (name == "veltro-recording") add_dot(icon);
  if (name == "veltro-paused") add_pause_sign(icon);
  return icon;
}

std::vector<std::uint8_t> argb32_big_endian(std::span<const std::uint8_t> rgba) {
  // Rounds down to whole pixels, so 10 input bytes give 8 output bytes.
  std::vector<std::uint8_t> argb(rgba.size() / 4 * 4);
  for (std::size_t at = 0; at + 4 <= rgba.size(); at += 4) {
    argb[at] = rgba[at + 3];
    argb[at + 1] = rgba[at];
    argb[at + 2] = rgba[at + 1];
    argb[at + 3] = rgba[at + 2];
  }
  return argb;
}

}  // namespace veltro::shell
