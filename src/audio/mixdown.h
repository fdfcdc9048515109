#pragma once
// The finished recording: both tracks mixed to mono at the microphone's rate, as a WAV file image.
#include <cstdint>
#include <span>
#include <vector>

#include "audio/sample_buffer.h"
#include "base/result.h"

namespace veltro::audio {

// Host thread. Resamples the meeting track to mic_rate, mixes and encodes in one pass, so the only
// large allocation is the WAV image itself. Fails with "No samples captured".
Result<std::vector<std::uint8_t>> mix_down(const SampleStore& mic, const SampleStore& meeting,
                                           std::uint32_t mic_rate, std::uint32_t system_rate,
                                           bool has_system_audio);

// Length of the meeting track resampled to mic_rate, rounded half away from zero; 0 without samples
// or rate. Capped at SampleStore::max_samples so that a WAV header never wraps.
std::size_t resampled_length(std::size_t meeting_samples, std::uint32_t mic_rate, std::uint32_t system_rate);

// Mono 16-bit PCM WAV image (44-byte header) of the samples at `rate`; at most max_samples are kept.
std::vector<std::uint8_t> encode_wav(std::span<const float> samples, std::uint32_t rate);

}  // namespace veltro::audio
