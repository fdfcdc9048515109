#pragma once
// An image a page created, as the tray and menus take it.
#include <cstdint>
#include <vector>

#include "shell/resources.h"

namespace veltro::shell {

// Straight (not premultiplied) RGBA, 8 bits per channel, rows top-down, no padding:
// rgba.size() == width * height * 4.
struct Image : Resource {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace veltro::shell
