#include "audio/mixdown.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace veltro::audio {
namespace {

constexpr std::size_t wav_header_bytes = 44;
constexpr std::size_t chunk_samples = SampleStore::chunk_samples;
// Samples produced per step of the streaming pass; small enough to stay in the first-level cache.
constexpr std::size_t block_samples = 2048;

void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void write_header(std::uint8_t* header, std::size_t samples, std::uint32_t rate) {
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
}

// Clamps to -1..1 (NaN becomes 0), scales by 32767 and rounds half away from zero. The fraction
// y - trunc(y) is exact in single precision for |y| <= 32767, so no value just below .5 rounds up.
// Written without branches so that the encoding loop runs in vector registers.
std::int16_t to_pcm16(float x) {
  const float scaled = std::clamp(x, -1.0f, 1.0f) * 32767.0f;  // NaN stays NaN
  const float y = scaled == scaled ? scaled : 0.0f;
  const int whole = static_cast<int>(y);
  const float fraction = y - static_cast<float>(whole);
  return static_cast<std::int16_t>(whole + int{fraction >= 0.5f} - int{fraction <= -0.5f});
}

// floor(p) for a position, which is never negative: a truncating conversion, far cheaper than
// std::floor where the processor has no rounding instruction of its own.
std::size_t whole_part(double p) { return static_cast<std::size_t>(p); }

// Samples of a store read in increasing order, through a copy of the next few thousand, so that a
// read is an index into one array rather than a lookup in the chunk table.
class MeetingWindow {
 public:
  explicit MeetingWindow(const SampleStore& store) : store_(store) {}

  // Sample k, which must exist.
  float at(std::size_t k) {
    if (k - start_ >= size_) refill(k);  // before the window, the difference wraps and is large
    return samples_[k - start_];
  }

 private:
  void refill(std::size_t k) {
    start_ = k;
    size_ = std::min(samples_.size(), store_.size() - k);
    store_.copy_to(k, std::span(samples_.data(), size_));
  }

  const SampleStore& store_;
  std::array<float, 4096> samples_;
  std::size_t start_ = 0;
  std::size_t size_ = 0;
};

// The meeting track as seen at the microphone's rate: output sample i of `length`.
class ResampledTrack {
 public:
  ResampledTrack(const SampleStore& meeting, std::uint32_t mic_rate, std::uint32_t system_rate, bool present)
      : meeting_(meeting), mic_rate_(mic_rate), system_rate_(system_rate) {
    length_ = present ? resampled_length(meeting.size(), mic_rate, system_rate) : 0;
    same_rate_ = system_rate == mic_rate && length_ == meeting.size();
  }

  std::size_t length() const { return length_; }

  // The first meeting sample that output sample i (or any later one) reads.
  std::size_t first_read(std::size_t i) const {
    return same_rate_ ? i : whole_part(position(static_cast<double>(i)));
  }

  // Output samples [first, first + count), at most block_samples of them: in place where the rates
  // agree, else resampled into `scratch`. The positions come first, in a loop of their own that the
  // compiler can vectorise (the division dominates); the meeting samples are then read from a window
  // copied out of the store.
  std::span<const float> read(std::size_t first, std::size_t count, std::span<float> scratch) {
    if (same_rate_) return meeting_.view(first, count, scratch);
    const std::span<float> out = scratch.first(count);
    std::array<double, block_samples> positions;
    const auto base = static_cast<double>(first);
    const auto total = static_cast<int>(count);
    for (int j = 0; j < total; ++j) positions[j] = system_rate_ * (base + j) / mic_rate_;
    const std::size_t have = meeting_.size();
    for (std::size_t j = 0; j < out.size(); ++j) {
      const double p = positions[j];
      const std::size_t k = whole_part(p);
      const auto f = static_cast<float>(p - static_cast<double>(k));
      const float a = k < have ? window_.at(k) : 0.0f;
      const float b = k + 1 < have ? window_.at(k + 1) : a;
      out[j] = a + (b - a) * f;
    }
    return out;
  }

 private:
  // Where output sample i falls in the meeting track.
  double position(double i) const { return system_rate_ * i / mic_rate_; }

  const SampleStore& meeting_;
  MeetingWindow window_{meeting_};
  double mic_rate_;
  double system_rate_;
  std::size_t length_ = 0;
  bool same_rate_ = false;
};

// One block of the mix, encoded to `out` once all of it has been read (`out` may overlap the
// samples): the tracks averaged where both have a sample, the longer one alone past the other's end.
void encode_mix(std::span<const float> mic, std::span<const float> meeting, std::uint8_t* out) {
  static_assert(std::endian::native == std::endian::little, "the sample bytes are stored as the host holds them");
  std::array<std::int16_t, block_samples> pcm;
  const std::size_t both = std::min(mic.size(), meeting.size());
  for (std::size_t i = 0; i < both; ++i) pcm[i] = to_pcm16((mic[i] + meeting[i]) * 0.5f);
  for (std::size_t i = both; i < mic.size(); ++i) pcm[i] = to_pcm16(mic[i]);
  for (std::size_t i = both; i < meeting.size(); ++i) pcm[i] = to_pcm16(meeting[i]);
  std::memcpy(out, pcm.data(), 2 * std::max(mic.size(), meeting.size()));
}

// `samples` as little-endian 16-bit PCM, block by block.
void encode_pcm(std::span<const float> samples, std::uint8_t* out) {
  for (std::size_t done = 0; done < samples.size(); done += block_samples)
    encode_mix(samples.subspan(done, std::min(block_samples, samples.size() - done)), {}, out + 2 * done);
}

// Output samples [first, first + count) of the mix, encoded to `out`. `out` may be the first half of
// the microphone chunk holding those same samples: each block is read before its bytes are written,
// and the bytes of a block never reach past the floats of that block.
void mix_piece(const SampleStore& mic, std::size_t mic_length, ResampledTrack& meeting, std::size_t first,
               std::size_t count, std::uint8_t* out) {
  std::array<float, block_samples> mic_scratch;
  std::array<float, block_samples> meeting_scratch;
  for (std::size_t done = 0; done < count; done += block_samples) {
    const std::size_t at = first + done;
    const std::size_t n = std::min(block_samples, count - done);
    const std::size_t from_mic = std::min(n, mic_length - std::min(mic_length, at));
    const std::size_t from_meeting = std::min(n, meeting.length() - std::min(meeting.length(), at));
    encode_mix(mic.view(at, from_mic, mic_scratch), meeting.read(at, from_meeting, meeting_scratch), out + 2 * done);
  }
}

std::uint8_t* bytes_of(float* chunk) { return reinterpret_cast<std::uint8_t*>(chunk); }

}  // namespace

// Lays out a WavImage: the header, then one piece per chunk's worth of samples.
class WavImageBuilder {
 public:
  WavImageBuilder(std::size_t samples, std::uint32_t rate) {
    image_.header_ = std::make_unique<std::uint8_t[]>(wav_header_bytes);
    write_header(image_.header_.get(), samples, rate);
    image_.pieces_.reserve(1 + (samples + chunk_samples - 1) / chunk_samples);
    add(image_.header_.get(), wav_header_bytes);
  }

  void add(const std::uint8_t* bytes, std::size_t size) {
    image_.pieces_.emplace_back(bytes, size);
    image_.size_ += size;
  }
  // Room for a piece when no chunk of the recording is free for it.
  std::uint8_t* own_piece(std::size_t size) {
    return image_.own_pieces_.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(size)).get();
  }

  // The image, keeping the tracks' chunks that its pieces live in.
  WavImage finish(SampleStore mic, SampleStore meeting) {
    image_.mic_ = std::move(mic);
    image_.meeting_ = std::move(meeting);
    return std::move(image_);
  }

 private:
  WavImage image_;
};

std::size_t resampled_length(std::size_t meeting_samples, std::uint32_t mic_rate, std::uint32_t system_rate) {
  if (meeting_samples == 0 || system_rate == 0) return 0;
  const double exact = static_cast<double>(mic_rate) / static_cast<double>(system_rate) *
                       static_cast<double>(meeting_samples);
  return static_cast<std::size_t>(std::min(std::round(exact), static_cast<double>(SampleStore::max_samples)));
}

// Piece c of the output (samples [c * chunk, (c + 1) * chunk), half a chunk of bytes) goes into
// microphone chunk c, which only that piece reads. Past the microphone's chunks it goes into the
// oldest meeting chunk that no remaining output reads (reads only move forward); when there is none
// yet (the meeting track lags behind the output when it is resampled up), into memory of its own.
Result<WavImage> mix_down(SampleStore mic, SampleStore meeting, std::uint32_t mic_rate, std::uint32_t system_rate,
                          bool has_system_audio) {
  const std::size_t mic_length = std::min(mic.size(), SampleStore::max_samples);
  ResampledTrack resampled(meeting, mic_rate, system_rate, has_system_audio);
  const std::size_t length = std::max(mic_length, resampled.length());
  if (length == 0) return fail("No samples captured");

  WavImageBuilder image(length, mic_rate);
  std::size_t next_meeting_chunk = 0;
  for (std::size_t first = 0; first < length; first += chunk_samples) {
    const std::size_t piece = first / chunk_samples;
    const std::size_t count = std::min(chunk_samples, length - first);
    std::uint8_t* out = nullptr;
    if (piece < mic.chunk_count()) {
      out = bytes_of(mic.chunk_storage(piece));
    } else if (next_meeting_chunk < meeting.chunk_count() &&
               (next_meeting_chunk + 1) * chunk_samples <= resampled.first_read(first)) {
      out = bytes_of(meeting.chunk_storage(next_meeting_chunk++));
    } else {
      out = image.own_piece(2 * count);
    }
    mix_piece(mic, mic_length, resampled, first, count, out);
    image.add(out, 2 * count);
  }
  return image.finish(std::move(mic), std::move(meeting));
}

std::vector<std::uint8_t> encode_wav(std::span<const float> samples, std::uint32_t rate) {
  const auto kept = samples.first(std::min(samples.size(), SampleStore::max_samples));
  std::vector<std::uint8_t> image(wav_header_bytes + 2 * kept.size());
  write_header(image.data(), kept.size(), rate);
  encode_pcm(kept, image.data() + wav_header_bytes);
  return image;
}

}  // namespace veltro::audio
