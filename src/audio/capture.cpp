/*
 * Turns microphone and system-audio deliveries into mono float samples and appends them to a
 * shared buffer. The microphone path gets typed samples and averages each group of channels. The
 * system path first works out the sample layout from the delivery's description, then averages
 * either one interleaved buffer or two separate ones. Both paths test the pause flag before they
 * take the buffer's lock, and both append through the same block-wise helper.
 */
#include "audio/capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <variant>

#include "audio/sample_store.h"
#include "base/log.h"

namespace veltro::audio {
namespace {

// A null flag counts as not set, which is what lets a target leave out its mute flag.
bool is_set(const SharedFlag& flag) { return flag && flag->load(); }

float to_float(float sample) { return sample; }
// Dividing by 32767 maps the largest sample to exactly 1.0; the smallest, -32768, lands just below
// -1.0.
float to_float(std::int16_t sample) { return static_cast<float>(sample) / 32767.0f; }

// Appends frame_value(i) for every i below `frames`. The values are gathered a block at a time in a
// local array, so that the store's bookkeeping runs once per block and the conversion loop, free of
// it, can use vector registers.
template <class FrameValue>
void append_frames(SampleStore& store, std::size_t frames, FrameValue frame_value) {
  std::array<float, 256> block;
  // For 600 frames the blocks hold 256, 256 and 88 values. Zero frames append nothing.
  for (std::size_t first = 0; first < frames; first += block.size()) {
    const std::size_t count = std::min(block.size(), frames - first);
    for (std::size_t i = 0; i < count; ++i) block[i] = frame_value(first + i);
    store.append(std::span<const float>(block.data(), count));
  }
}

// One mono value per group of `channels` samples: their sum, left to right from zero, divided by
// `channels`; a short last group is still divided by `channels`. Two channels, the common case, get
// a loop of their own that the compiler can vectorise.
template <class T>
void append_mono(SampleStore& store, std::span<const T> samples, std::uint16_t channels) {
  const float divisor = static_cast<float>(channels);
  const auto group = [&](std::size_t first, std::size_t count) {
    float sum = 0.0f;
    for (std::size_t i = first; i < first + count; ++i) sum += to_float(samples[i]);
    return sum / divisor;
  };
  // Needs a channel count above zero, which on_mic_data checks. Seven samples on three channels
  // make two full groups, and the seventh sample is left for the short group below.
  const std::size_t frames = samples.size() / channels;
  if (channels == 2) {
    append_frames(store, frames, [&](std::size_t i) {
      // The leading 0.0f keeps this equal to the general loop, which also starts from zero:
      // without it, two samples of -0.0 would give -0.0 here and 0.0 there.
      return (0.0f + to_float(samples[2 * i]) + to_float(samples[2 * i + 1])) / divisor;
    });
  } else {
    append_frames(store, frames, [&](std::size_t i) { return group(i * channels, channels); });
  }
  if (const std::size_t rest = samples.size() % channels; rest != 0)
    append_frames(store, 1, [&](std::size_t) { return group(frames * channels, rest); });
}

// How the samples of one system-audio delivery are laid out.
enum class SampleKind { F32, I16, Unknown };

struct DeliveryFormat {
  std::size_t bytes_per_sample = 4;
  SampleKind kind = SampleKind::F32;
};

// Without a description the samples are taken as 32-bit floats. Pairs other than 4-byte float and
// 2-byte integer become Unknown but keep their size: 24-bit integers give 3 bytes, so frames are
// still counted correctly.
DeliveryFormat format_of(const std::optional<platform::AudioFormatDescription>& description) {
  const bool sound = description && description->is_sound;
  // The lower bound of 1 matters because callers divide by this size: 4 bits per channel would
  // otherwise give 0.
  const std::size_t bytes =
      sound && description->bits_per_channel != 0 ? std::max<std::size_t>(description->bits_per_channel / 8, 1) : 4;
  const bool is_float = !description || description->is_float;
  SampleKind kind = SampleKind::Unknown;
  if (is_float && bytes == 4) kind = SampleKind::F32;
  if (!is_float && bytes == 2) kind = SampleKind::I16;
  return {bytes, kind};
}

// The bytes are copied out with memcpy because the pointer need not be aligned for the sample
// type. An Unknown sample reads as silence, so the track keeps its length.
template <SampleKind Kind>
float read_sample(const std::uint8_t* at) {
  if constexpr (Kind == SampleKind::F32) {
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
  } else if constexpr (Kind == SampleKind::I16) {
    std::int16_t value;
    std::memcpy(&value, at, sizeof value);
    return to_float(value);
  } else {
    return 0.0f;
  }
}

template <SampleKind Kind>
void append_interleaved(SampleStore& store, const std::uint8_t* data, std::size_t frames, std::size_t channels,
                        std::size_t bytes_per_sample) {
  const float divisor = static_cast<float>(channels);
  append_frames(store, frames, [&](std::size_t frame) {
    const std::uint8_t* at = data + frame * channels * bytes_per_sample;
    float sum = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) sum += read_sample<Kind>(at + c * bytes_per_sample);
    return sum / divisor;
  });
}

template <SampleKind Kind>
void append_planar(SampleStore& store, const std::uint8_t* left, const std::uint8_t* right, std::size_t frames,
                   std::size_t bytes_per_sample) {
  append_frames(store, frames, [&](std::size_t i) {
    const std::size_t offset = i * bytes_per_sample;
    return (read_sample<Kind>(left + offset) + read_sample<Kind>(right + offset)) * 0.5f;
  });
}

// Turns the run-time kind into a compile-time one. The choice is made once per delivery, and the
// sample loops carry no branch on the format.
template <class F>
void with_kind(SampleKind kind, F&& f) {
  switch (kind) {
    case SampleKind::F32: return f(std::integral_constant<SampleKind, SampleKind::F32>{});
    case SampleKind::I16: return f(std::integral_constant<SampleKind, SampleKind::I16>{});
    case SampleKind::Unknown: return f(std::integral_constant<SampleKind, SampleKind::Unknown>{});
  }
}

// The delivery's rate rounded half away from zero, saturating at the 32-bit range; 0 when absent.
std::uint32_t rounded_rate(const std::optional<platform::AudioFormatDescription>& description) {
  // Written as a negated comparison so that a NaN rate is also treated as absent.
  if (!description || !description->is_sound || !(description->sample_rate > 0)) return 0;
  const double rounded = std::round(description->sample_rate);
  constexpr double top = std::numeric_limits<std::uint32_t>::max();
  return rounded >= top ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(rounded);
}

// A null buffer counts as empty and a partial sample at the end is dropped: 10 bytes of 4-byte
// samples count as 2.
std::size_t sample_count(const platform::AudioBufferView& buffer, std::size_t bytes_per_sample) {
  return buffer.data == nullptr ? 0 : buffer.byte_size / bytes_per_sample;
}

bool has_data(const platform::AudioBufferView& buffer) { return buffer.data != nullptr && buffer.byte_size != 0; }

}  // namespace

void on_mic_data(const MicTarget& target, platform::SampleData data) {
  if (is_set(target.paused) || is_set(target.muted) || target.channels == 0) return;
  target.buffer->with_lock([&](SampleStore& store) {
    std::visit([&](auto samples) { append_mono(store, samples, target.channels); }, data);
  });
}

void on_stream_error(std::string_view text) { write_log_line("[veltro-audio] stream error: " + std::string(text)); }

void on_system_audio(const MeetingTarget& target, const platform::AudioSampleBuffer& delivery) {
  // Comes before the early returns below, so a delivery with no usable data still updates the
  // rate. A rate of 0 means unknown and leaves the stored one alone.
  if (const std::uint32_t rate = rounded_rate(delivery.format); rate != 0) target.rate->store(rate);

  const DeliveryFormat format = format_of(delivery.format);
  if (delivery.buffers.empty()) return;
  const auto& first = delivery.buffers[0];
  if (!has_data(first) || is_set(target.paused)) return;
  const auto* first_bytes = static_cast<const std::uint8_t*>(first.data);

  if (delivery.buffers.size() == 1) {
    const std::size_t channels = std::max<std::uint32_t>(first.channels, 1);
    // An incomplete last frame is dropped here, unlike on the microphone path: 4100 bytes of
    // two-channel 4-byte samples give 512 frames, with 4 bytes unused.
    const std::size_t frames = first.byte_size / (format.bytes_per_sample * channels);
    target.buffer->with_lock([&](SampleStore& store) {
      with_kind(format.kind, [&](auto kind) {
        append_interleaved<decltype(kind)::value>(store, first_bytes, frames, channels, format.bytes_per_sample);
      });
    });
    return;
  }

  // With several buffers the first two are taken as left and right, and further ones are not read.
  // The shorter one sets the frame count, so a null second buffer gives zero frames and its
  // pointer is not followed.
  const auto& second = delivery.buffers[1];
  const std::size_t frames =
      std::min(sample_count(first, format.bytes_per_sample), sample_count(second, format.bytes_per_sample));
  const auto* second_bytes = static_cast<const std::uint8_t*>(second.data);
  target.buffer->with_lock([&](SampleStore& store) {
    with_kind(format.kind, [&](auto kind) {
      append_planar<decltype(kind)::value>(store, first_bytes, second_bytes, frames, format.bytes_per_sample);
    });
  });
}

}  // namespace veltro::audio
