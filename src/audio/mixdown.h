#pragma once
// The finished recording: both tracks mixed to mono at the microphone's rate, as a WAV file image.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/sample_buffer.h"
#include "base/result.h"

namespace veltro::audio {

// A WAV file image in pieces: the 44-byte header, then the 16-bit samples, mostly written over the
// recording's own chunks once their floats were read. Moving it keeps every piece where it is.
class WavImage {
 public:
  // The file's bytes in order, the header first.
  std::span<const std::span<const std::uint8_t>> pieces() const { return pieces_; }
  std::size_t size() const { return size_; }

 private:
  friend class WavImageBuilder;
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::size_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> header_;
  std::vector<std::unique_ptr<std::uint8_t[]>> own_pieces_;  // only where no chunk was free
  SampleStore mic_;
  SampleStore meeting_;
};

// Host thread. Resamples the meeting track to mic_rate, mixes and encodes in one pass, writing the
// samples into chunks of the two tracks whose floats are no longer needed, so that Stop needs
// hardly any new memory. Fails with "No samples captured".
Result<WavImage> mix_down(SampleStore mic, SampleStore meeting, std::uint32_t mic_rate, std::uint32_t system_rate,
                          bool has_system_audio);

// Length of the meeting track resampled to mic_rate, rounded half away from zero; 0 without samples
// or rate. Capped at SampleStore::max_samples so that a WAV header never wraps.
std::size_t resampled_length(std::size_t meeting_samples, std::uint32_t mic_rate, std::uint32_t system_rate);

// Mono 16-bit PCM WAV image (44-byte header) of the samples at `rate` in one block; at most
// max_samples are kept.
std::vector<std::uint8_t> encode_wav(std::span<const float> samples, std::uint32_t rate);

}  // namespace veltro::audio
