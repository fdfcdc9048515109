#include "audio/mixdown.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "audio/resample_positions.h"

namespace veltro::audio {
namespace {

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

}  // namespace

void write_wav_header(std::uint8_t* header, std::size_t samples, std::uint32_t rate) {
  const auto data_bytes = static_cast<std::uint32_t>(2 * samples);
  std::ranges::copy(std::string_view("RIFF"), &header[0]);
  put_u32(&header[4], 36 + data_bytes);
  std::ranges::copy(std::string_view("WAVEfmt "), &header[8]);
  put_u32(&header[16], 16);
  put_u16(&header[20], 1);
  put_u16(&header[22], 1);
  put_u32(&header[24], rate);
  put_u32(&header[28], 2 * rate);
  put_u16(&header[32], 2);
  put_u16(&header[34], 16);
  std::ranges::copy(std::string_view("data"), &header[36]);
  put_u32(&header[40], data_bytes);
}

namespace {

// Clamps to -1..1 (NaN becomes 0), scales by 32767 and rounds half away from zero. Adding the float
// just below one half before truncating rounds every scaled value as the rule says, including those
// just below a half, where adding 0.5 itself would round up (checked for every float). Written
// without branches so that the encoding loop runs in vector registers.
std::int16_t to_pcm16(float x) {
  const float scaled = std::clamp(x, -1.0f, 1.0f) * 32767.0f;  // NaN stays NaN
  const float y = scaled == scaled ? scaled : 0.0f;
  constexpr float below_half = 0.49999997f;
  static_assert(below_half < 0.5f && below_half + 0x1p-25f == 0.5f);  // one step below 0.5 (spacing 2^-25 there)
  return static_cast<std::int16_t>(static_cast<int>(y + std::copysign(below_half, y)));
}

// Stop's loops run about twice as fast with 256-bit vectors where the processor has them; which copy
// runs is chosen once, when the program is loaded. Both copies give the same bytes: the same single
// operations, none fused. ThreadSanitizer's runtime is not up yet when the choice is made, and clang
// (the fuzz builds) leaves the standard library's helpers of the copies unresolved, so those builds
// keep the one copy.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__clang__)
#define VELTRO_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define VELTRO_WIDE_VECTORS
#endif

}  // namespace

// The meeting track as seen at the microphone's rate: output sample i of `length`.
class ResampledTrack {
 public:
  ResampledTrack(const SampleStore& meeting, std::uint32_t mic_rate, std::uint32_t system_rate, bool present)
      : meeting_(meeting),
        length_(present ? resampled_length(meeting.size(), mic_rate, system_rate) : 0),
        same_rate_(system_rate == mic_rate && length_ == meeting.size()),
        positions_(system_rate, mic_rate, length_) {}

  std::size_t length() const { return length_; }

  // The first meeting sample that output sample i (or any later one) reads.
  std::size_t first_read(std::size_t i) const { return same_rate_ ? i : positions_.whole_at(i); }
  // Past the last meeting sample that output sample i (or any earlier one) reads.
  std::size_t read_end(std::size_t i) const {
    return std::min(meeting_.size(), same_rate_ ? i + 1 : positions_.whole_at(i) + 2);
  }

  // Output samples [first, first + count), at most block_samples of them: in place where the rates
  // agree, else interpolated into `scratch`.
  VELTRO_WIDE_VECTORS std::span<const float> read(std::size_t first, std::size_t count, std::span<float> scratch) {
    if (same_rate_) return meeting_.view(first, count, scratch);
    const std::span<std::size_t> whole = std::span(whole_).first(count);
    const std::span<float> fraction = std::span(fraction_).first(count);
    positions_.fill(first, whole, fraction);
    const std::span<float> out = scratch.first(count);
    const std::size_t have = meeting_.size();
    for (std::size_t n = 0; n < count;) {
      const std::size_t k = whole[n];
      if (k + 1 >= have) {  // no right neighbour: it is taken to equal the left one, or both are 0
        const float a = k < have ? meeting_[k] : 0.0f;
        out[n] = interpolate(a, a, fraction[n]);
        ++n;
        continue;
      }
      // Every output up to `end` finds both its neighbours in `samples`.
      const std::span<const float> samples = samples_from(k);
      const std::size_t end = std::lower_bound(whole.begin() + n, whole.end(), k + samples.size() - 1) - whole.begin();
      for (; n < end; ++n) {
        const float* at = samples.data() + (whole[n] - k);
        out[n] = interpolate(at[0], at[1], fraction[n]);
      }
    }
    return out;
  }

 private:
  static float interpolate(float a, float b, float f) { return a + (b - a) * f; }

  // At least two meeting samples from k on, which must exist: in place up to the end of k's chunk,
  // or, where k is the last sample of its chunk, a few copied across the boundary.
  std::span<const float> samples_from(std::size_t k) {
    const std::size_t left = meeting_.size() - k;
    const std::size_t in_chunk = std::min(chunk_samples - k % chunk_samples, left);
    if (in_chunk >= 2) return meeting_.view(k, in_chunk, {});  // in one chunk, so never copied
    const std::span<float> across = std::span(across_).first(std::min(across_.size(), left));
    meeting_.copy_to(k, across);
    return across;
  }

  const SampleStore& meeting_;
  std::size_t length_ = 0;
  bool same_rate_ = false;
  ResamplePositions positions_;
  std::array<std::size_t, block_samples> whole_;
  std::array<float, block_samples> fraction_;
  std::array<float, 256> across_;
};

namespace {

// One block of the mix, encoded to `out` once all of it has been read (`out` may overlap the
// samples): the tracks averaged where both have a sample, the longer one alone past the other's end.
VELTRO_WIDE_VECTORS void encode_mix(std::span<const float> mic, std::span<const float> meeting, std::uint8_t* out) {
  static_assert(std::endian::native == std::endian::little, "the sample bytes are stored as the host holds them");
  std::array<std::int16_t, block_samples> pcm;
  const std::size_t both = std::min(mic.size(), meeting.size());
  for (std::size_t i = 0; i < both; ++i) pcm[i] = to_pcm16((mic[i] + meeting[i]) * 0.5f);
  for (std::size_t i = both; i < mic.size(); ++i) pcm[i] = to_pcm16(mic[i]);
  for (std::size_t i = both; i < meeting.size(); ++i) pcm[i] = to_pcm16(meeting[i]);
  std::memcpy(out, pcm.data(), 2 * std::max(mic.size(), meeting.size()));
}

std::uint8_t* bytes_of(float* chunk) { return reinterpret_cast<std::uint8_t*>(chunk); }

}  // namespace

PieceMixer::PieceMixer(const SampleStore& mic, const SampleStore& meeting, std::uint32_t mic_rate,
                       std::uint32_t system_rate, bool has_system_audio)
    : mic_(mic),
      mic_length_(std::min(mic.size(), SampleStore::max_samples)),
      meeting_(std::make_unique<ResampledTrack>(meeting, mic_rate, system_rate, has_system_audio)) {}

PieceMixer::~PieceMixer() = default;

std::size_t PieceMixer::length() const { return std::max(mic_length_, meeting_->length()); }

std::size_t PieceMixer::meeting_first_read(std::size_t i) const { return meeting_->first_read(i); }

PieceMixer::Reads PieceMixer::reads(std::size_t first, std::size_t count) const {
  Reads reads;
  if (first < mic_length_) reads.mic = {first, std::min(first + count, mic_length_)};
  if (first < meeting_->length() && count > 0) {
    const std::size_t last = std::min(first + count, meeting_->length()) - 1;
    reads.meeting = {meeting_->first_read(first), meeting_->read_end(last)};
  }
  return reads;
}

// `out` may be the first half of the microphone chunk holding those same samples: each block is read
// before its bytes are written, and the bytes of a block never reach past the floats of that block.
void PieceMixer::mix(std::size_t first, std::size_t count, std::uint8_t* out) {
  std::array<float, block_samples> mic_scratch;
  std::array<float, block_samples> meeting_scratch;
  for (std::size_t done = 0; done < count; done += block_samples) {
    const std::size_t at = first + done;
    const std::size_t n = std::min(block_samples, count - done);
    const std::size_t from_mic = std::min(n, mic_length_ - std::min(mic_length_, at));
    const std::size_t from_meeting = std::min(n, meeting_->length() - std::min(meeting_->length(), at));
    encode_mix(mic_.view(at, from_mic, mic_scratch), meeting_->read(at, from_meeting, meeting_scratch), out + 2 * done);
  }
}

// Lays out a WavImage: the header, then one piece per chunk's worth of samples.
class WavImageBuilder {
 public:
  WavImageBuilder(std::size_t samples, std::uint32_t rate) {
    image_.header_ = std::make_unique<std::uint8_t[]>(wav_header_bytes);
    write_wav_header(image_.header_.get(), samples, rate);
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
  const double exact =
      static_cast<double>(mic_rate) / static_cast<double>(system_rate) * static_cast<double>(meeting_samples);
  return static_cast<std::size_t>(std::min(std::round(exact), static_cast<double>(SampleStore::max_samples)));
}

// Piece c of the output (samples [c * chunk, (c + 1) * chunk), half a chunk of bytes) goes into
// microphone chunk c, which only that piece reads. Past the microphone's chunks it goes into the
// oldest meeting chunk that no remaining output reads (reads only move forward); when there is none
// yet (the meeting track lags behind the output when it is resampled up), into memory of its own.
Result<WavImage> mix_down(SampleStore mic, SampleStore meeting, std::uint32_t mic_rate, std::uint32_t system_rate,
                          bool has_system_audio) {
  PieceMixer mixer(mic, meeting, mic_rate, system_rate, has_system_audio);
  const std::size_t length = mixer.length();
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
               (next_meeting_chunk + 1) * chunk_samples <= mixer.meeting_first_read(first)) {
      out = bytes_of(meeting.chunk_storage(next_meeting_chunk++));
    } else {
      out = image.own_piece(2 * count);
    }
    mixer.mix(first, count, out);
    image.add(out, 2 * count);
  }
  return image.finish(std::move(mic), std::move(meeting));
}

}  // namespace veltro::audio
