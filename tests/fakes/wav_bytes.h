#pragma once
// The bytes of a WAV image in one block, for byte-exact comparisons.
#include <cstdint>
#include <vector>

#include "audio/mixdown.h"

namespace veltro::audio {

inline std::vector<std::uint8_t> flat_bytes(const WavImage& image) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(image.size());
  for (const auto piece : image.pieces()) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

// Every byte a source gives, which must give them all.
inline std::vector<std::uint8_t> flat_bytes(FileSource& source) {
  std::vector<std::uint8_t> bytes;
  for (;;) {
    auto pieces = source.next();
    if (!pieces || pieces->empty()) return bytes;
    for (const auto piece : *pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
}

}  // namespace veltro::audio
