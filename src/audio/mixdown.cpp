#include "audio/mixdown.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace veltro::audio {
namespace {

constexpr std::size_t wav_header_bytes = 44;
// Samples produced per step of the streaming pass; small enough to stay in the first-level cache.
constexpr std::size_t block_samples = 2048;

void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reserves the whole image once and writes the header; the samples are appended after it.
std::vector<std::uint8_t> start_image(std::size_t samples, std::uint32_t rate) {
  std::vector<std::uint8_t> image;
  image.reserve(wav_header_bytes + 2 * samples);
  std::array<std::uint8_t, wav_header_bytes> header{};
  const auto data_bytes = static_cast<std::uint32_t>(2 * samples);
  std::memcpy(&header[0], "RIFF", 4);
  put_u32(&header[4], 36 + data_bytes);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  put_u32(&header[16], 16);
  put_u16(&header[20], 1);
  put_u16(&header[22], 1);
  put_u32(&header[24], rate);
  put_u32(&header[28], 2 * rate);
  put_u16(&header[32], 2);
  put_u16(&header[34], 16);
  std::memcpy(&header[36], "data", 4);
  put_u32(&header[40], data_bytes);
  image.insert(image.end(), header.begin(), header.end());
  return image;
}

// Clamps to -1..1 (NaN becomes 0), scales by 32767 and rounds half away from zero. The fraction
// y - trunc(y) is exact in single precision for |y| <= 32767, so no value just below .5 rounds up.
std::int16_t to_pcm16(float x) {
  if (std::isnan(x)) return 0;
  const float y = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
  int whole = static_cast<int>(y);
  const float fraction = y - static_cast<float>(whole);
  if (fraction >= 0.5f) ++whole;
  if (fraction <= -0.5f) --whole;
  return static_cast<std::int16_t>(whole);
}

// Encodes `samples` as little-endian 16-bit PCM at the end of `image` (whose room is reserved).
void append_pcm(std::vector<std::uint8_t>& image, std::span<const float> samples) {
  std::array<std::uint8_t, 2 * block_samples> bytes;
  while (!samples.empty()) {
    const std::size_t count = std::min(samples.size(), block_samples);
    for (std::size_t i = 0; i < count; ++i) put_u16(&bytes[2 * i], static_cast<std::uint16_t>(to_pcm16(samples[i])));
    image.insert(image.end(), bytes.begin(), bytes.begin() + 2 * count);
    samples = samples.subspan(count);
  }
}

// The meeting track as seen at the microphone's rate: output sample i of `length`.
class ResampledTrack {
 public:
  ResampledTrack(const SampleStore& meeting, std::uint32_t mic_rate, std::uint32_t system_rate)
      : meeting_(meeting), mic_rate_(mic_rate), system_rate_(system_rate) {
    length_ = resampled_length(meeting.size(), mic_rate, system_rate);
    same_rate_ = system_rate == mic_rate && length_ == meeting.size();
  }

  std::size_t length() const { return length_; }

  // Writes output samples [first, first + out.size()).
  void read(std::size_t first, std::span<float> out) const {
    if (same_rate_) return meeting_.copy_to(first, out);
    const std::size_t have = meeting_.size();
    for (std::size_t j = 0; j < out.size(); ++j) {
      const double p =
          static_cast<double>(system_rate_) * static_cast<double>(first + j) / static_cast<double>(mic_rate_);
      const double floor_p = std::floor(p);
      const auto k = static_cast<std::size_t>(floor_p);
      const auto f = static_cast<float>(p - floor_p);
      const float a = k < have ? meeting_[k] : 0.0f;
      const float b = k + 1 < have ? meeting_[k + 1] : a;
      out[j] = a + (b - a) * f;
    }
  }

 private:
  const SampleStore& meeting_;
  std::uint32_t mic_rate_;
  std::uint32_t system_rate_;
  std::size_t length_ = 0;
  bool same_rate_ = false;
};

}  // namespace

std::size_t resampled_length(std::size_t meeting_samples, std::uint32_t mic_rate, std::uint32_t system_rate) {
  if (meeting_samples == 0 || system_rate == 0) return 0;
  const double exact = static_cast<double>(mic_rate) / static_cast<double>(system_rate) *
                       static_cast<double>(meeting_samples);
  return static_cast<std::size_t>(std::min(std::round(exact), static_cast<double>(SampleStore::max_samples)));
}

Result<std::vector<std::uint8_t>> mix_down(const SampleStore& mic, const SampleStore& meeting, std::uint32_t mic_rate,
                                           std::uint32_t system_rate, bool has_system_audio) {
  const std::size_t mic_length = std::min(mic.size(), SampleStore::max_samples);
  if (!has_system_audio) {
    if (mic_length == 0) return fail("No samples captured");
    auto image = start_image(mic_length, mic_rate);
    std::array<float, block_samples> block;
    for (std::size_t first = 0; first < mic_length; first += block_samples) {
      const std::span<float> out(block.data(), std::min(block_samples, mic_length - first));
      mic.copy_to(first, out);
      append_pcm(image, out);
    }
    return image;
  }

  const ResampledTrack resampled(meeting, mic_rate, system_rate);
  const std::size_t length = std::max(mic_length, resampled.length());
  if (length == 0) return fail("No samples captured");
  auto image = start_image(length, mic_rate);
  std::array<float, block_samples> mic_block;
  std::array<float, block_samples> meeting_block;
  for (std::size_t first = 0; first < length; first += block_samples) {
    const std::size_t count = std::min(block_samples, length - first);
    const std::size_t from_mic = std::min(count, mic_length - std::min(mic_length, first));
    const std::size_t from_meeting = std::min(count, resampled.length() - std::min(resampled.length(), first));
    mic.copy_to(first, std::span(mic_block.data(), from_mic));
    resampled.read(first, std::span(meeting_block.data(), from_meeting));
    // Where both tracks have a sample they are averaged; past the end of one the other plays alone.
    const std::size_t both = std::min(from_mic, from_meeting);
    for (std::size_t i = 0; i < both; ++i) mic_block[i] = (mic_block[i] + meeting_block[i]) * 0.5f;
    if (from_meeting > from_mic) {
      std::copy(meeting_block.begin() + from_mic, meeting_block.begin() + from_meeting, mic_block.begin() + from_mic);
    }
    append_pcm(image, std::span<const float>(mic_block.data(), count));
  }
  return image;
}

std::vector<std::uint8_t> encode_wav(std::span<const float> samples, std::uint32_t rate) {
  const auto kept = samples.first(std::min(samples.size(), SampleStore::max_samples));
  auto image = start_image(kept.size(), rate);
  append_pcm(image, kept);
  return image;
}

}  // namespace veltro::audio
