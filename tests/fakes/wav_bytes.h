#pragma once
// The bytes of a WAV image in one block, for byte-exact comparisons.
#include <cstdint>
#include <span>
#include <utility>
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

// The WAV file the mixdown writes for `samples` at `rate` alone (a microphone track, no meeting
// track): 16-bit PCM, at most SampleStore::max_samples. Empty when there are no samples.
inline std::vector<std::uint8_t> encode_wav(std::span<const float> samples, std::uint32_t rate) {
  SampleStore store;
  store.append(samples);
  const auto wav = mix_down(std::move(store), SampleStore{}, rate, rate, false);
  return wav ? flat_bytes(*wav) : std::vector<std::uint8_t>{};
}

}  // namespace veltro::audio
