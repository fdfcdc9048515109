// Conversion of microphone and system-audio deliveries into mono samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/capture.h"

namespace veltro::audio {
namespace {

// Targets hold their flags through shared pointers to atomics, so each call makes a new flag that
// no other target sees.
SharedFlag flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }

// Copies the samples while the buffer's lock is held, so the result stays valid afterwards. The
// store may hand out its samples in several spans, which are joined in order.
std::vector<float> contents(SampleBuffer& buffer) {
  return buffer.with_lock([](const SampleStore& store) {
    std::vector<float> out;
    store.for_each_span([&](std::span<const float> span) { out.insert(out.end(), span.begin(), span.end()); });
    return out;
  });
}

// One delivery in either sample type, with the mono samples it should produce.
struct MicCase {
  const char* name;
  std::uint16_t channels;
  std::vector<std::int16_t> i16;  // used when f32 is empty
  std::vector<float> f32;
  std::vector<float> expected;
};

class MicConversion : public testing::TestWithParam<MicCase> {};

TEST_P(MicConversion, AppendsOneValuePerFrame) {
  const MicCase& c = GetParam();
  // The first flag is paused and the second is muted; both are off here, so every row is
  // converted.
  MicTarget target{std::make_shared<SampleBuffer>(), flag(false), flag(false), c.channels};
  // A row with both lists empty takes this branch and delivers an empty span.
  if (c.f32.empty()) {
    on_mic_data(target, std::span<const std::int16_t>(c.i16));
  } else {
    on_mic_data(target, std::span<const float>(c.f32));
  }
  EXPECT_EQ(contents(*target.buffer), c.expected);
}

// Each frame is the sum of its channels divided by the channel count; 16-bit values are divided by
// 32767, so -32768 lands just below -1 and is not clipped. A short last group is still divided by
// the full count: three full-scale samples in stereo give 1.0 and 0.5. The floats are compared
// exactly, so the expected values are written as the sums themselves. Row names become test names,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, MicConversion,
    testing::Values(MicCase{"StereoI16", 2, {32767, -32767, 16384, 0}, {}, {0.0f, 16384.0f / 32767.0f / 2.0f}},
                    MicCase{"MonoI16FullScale", 1, {32767, -32767, -32768}, {}, {1.0f, -1.0f, -32768.0f / 32767.0f}},
                    MicCase{"ThreeChannelFloatShortLastGroup",
                            3,
                            {},
                            {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f},
                            {(0.1f + 0.2f + 0.3f) / 3.0f, (0.4f + 0.5f + 0.6f) / 3.0f, 0.7f / 3.0f}},
                    MicCase{"ShortLastGroupI16", 2, {32767, 32767, 32767}, {}, {1.0f, 0.5f}},
                    MicCase{"NoChannels", 0, {}, {0.5f, 0.5f}, {}}, MicCase{"EmptyDelivery", 2, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MicConversion, PausedOrMutedDeliveryAddsNothing) {
  struct Case {
    bool paused;
    bool muted;
    bool muted_present;
    std::size_t expected;
  };
  // Either flag alone is enough to drop a delivery. The last row passes no muted flag at all,
  // which counts as not muted.
  for (const Case c : {Case{true, false, true, 0}, Case{false, true, true, 0}, Case{true, true, true, 0},
                       Case{false, false, true, 2}, Case{false, false, false, 2}}) {
    MicTarget target{std::make_shared<SampleBuffer>(), flag(c.paused), c.muted_present ? flag(c.muted) : nullptr, 1};
    const std::vector<float> samples{0.25f, 0.5f};
    on_mic_data(target, std::span<const float>(samples));
    EXPECT_EQ(contents(*target.buffer).size(), c.expected) << c.paused << c.muted << c.muted_present;
  }
}

TEST(StreamError, WritesOneLine) {
  testing::internal::CaptureStderr();
  on_stream_error("device gone");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[veltro-audio] stream error: device gone\n");
}

// A system-audio delivery owning its sample bytes.
struct Delivery {
  // Left empty for a delivery that comes without a description.
  std::optional<platform::AudioFormatDescription> format;
  std::vector<std::vector<std::uint8_t>> payloads;
  std::vector<std::uint32_t> channels;  // per buffer

  // Returns the samples as raw bytes in the machine's own byte order. An empty vector may have a
  // null data pointer, which memcpy must not be given even for zero bytes, so that case is
  // skipped.
  template <class T>
  static std::vector<std::uint8_t> bytes_of(const std::vector<T>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
  }

  // Builds one view per payload and hands them over together. The views only point into this
  // object's bytes, so it has to outlive the call. `channels` needs an entry for each payload, and
  // an empty payload is passed as a null pointer.
  void deliver(const MeetingTarget& target) const {
    std::vector<platform::AudioBufferView> views;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      views.push_back({payloads[i].empty() ? nullptr : payloads[i].data(), payloads[i].size(), channels[i]});
    }
    on_system_audio(target, platform::AudioSampleBuffer{format, views});
  }
};

// The fields are whether it describes sound, the rate, the bits per sample and whether samples are
// floats.
platform::AudioFormatDescription float_format(double rate = 48000) { return {true, rate, 32, true}; }
platform::AudioFormatDescription i16_format(double rate = 48000) { return {true, rate, 16, false}; }

struct SystemCase {
  const char* name;
  Delivery delivery;
  std::vector<float> expected;
};

class SystemConversion : public testing::TestWithParam<SystemCase> {};

// One buffer is read as interleaved channels, several as one channel each, of which the first two
// are averaged. With lengths 3 and 2 only two frames come out, and the third buffer's 9.0 values
// never show up.
TEST_P(SystemConversion, AppendsMonoSamples) {
  MeetingTarget target{std::make_shared<SampleBuffer>(), std::make_shared<SystemRate>(48000), flag(false)};
  GetParam().delivery.deliver(target);
  EXPECT_EQ(contents(*target.buffer), GetParam().expected);
}

using D = Delivery;
// Unlike the microphone path, an incomplete last frame is dropped: three stereo samples give one
// value, (0.25 + 0.75) / 2. An unknown format keeps its timing by adding a zero per frame: 12
// bytes of 24-bit stereo are 12 / (3 * 2) = 2 frames, and 4 bytes of 16-bit mono float are also 2.
// A second buffer without data yields nothing, not the first one alone.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, SystemConversion,
    testing::Values(
        SystemCase{"InterleavedStereoFloat",
                   D{float_format(), {D::bytes_of(std::vector<float>{0.5f, -0.5f, 1.0f, 0.0f})}, {2}},
                   {0.0f, 0.5f}},
        SystemCase{"PlanarPair",
                   D{float_format(),
                     {D::bytes_of(std::vector<float>{0.5f, 1.0f}), D::bytes_of(std::vector<float>{-0.5f, 0.0f})},
                     {1, 1}},
                   {0.0f, 0.5f}},
        SystemCase{"PlanarUsesFirstTwoAndShorterLength",
                   D{float_format(),
                     {D::bytes_of(std::vector<float>{0.5f, 1.0f, 1.0f}), D::bytes_of(std::vector<float>{0.5f, 0.0f}),
                      D::bytes_of(std::vector<float>{9.0f, 9.0f})},
                     {1, 1, 1}},
                   {0.5f, 0.5f}},
        SystemCase{
            "PlanarSecondWithoutData", D{float_format(), {D::bytes_of(std::vector<float>{0.5f}), {}}, {1, 1}}, {}},
        SystemCase{
            "MonoI16", D{i16_format(), {D::bytes_of(std::vector<std::int16_t>{32767, -32767})}, {1}}, {1.0f, -1.0f}},
        SystemCase{"ZeroChannelsCountAsOne",
                   D{float_format(), {D::bytes_of(std::vector<float>{0.25f, 0.75f})}, {0}},
                   {0.25f, 0.75f}},
        SystemCase{"PartialFrameDropped",
                   D{float_format(), {D::bytes_of(std::vector<float>{0.25f, 0.75f, 0.5f})}, {2}},
                   {0.5f}},
        SystemCase{
            "MissingDescriptionMeansFloat", D{std::nullopt, {D::bytes_of(std::vector<float>{0.25f})}, {1}}, {0.25f}},
        SystemCase{
            "NotSoundMeansFourByteSamples",
            D{platform::AudioFormatDescription{false, 48000, 16, true}, {D::bytes_of(std::vector<float>{0.25f})}, {1}},
            {0.25f}},
        SystemCase{
            "ZeroBitsMeansFourBytes",
            D{platform::AudioFormatDescription{true, 48000, 0, true}, {D::bytes_of(std::vector<float>{0.25f})}, {1}},
            {0.25f}},
        SystemCase{
            "UnknownFormatAppendsZeroPerFrame",
            D{platform::AudioFormatDescription{true, 48000, 24, false}, {std::vector<std::uint8_t>(12, 0x7f)}, {2}},
            {0.0f, 0.0f}},
        SystemCase{
            "FloatSixteenBitIsUnknown",
            D{platform::AudioFormatDescription{true, 48000, 16, true}, {std::vector<std::uint8_t>(4, 0x7f)}, {1}},
            {0.0f, 0.0f}},
        SystemCase{"NoBuffers", D{float_format(), {}, {}}, {}},
        SystemCase{"EmptyBuffer", D{float_format(), {{}}, {2}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemRateUpdate, RoundsHalfAwayAndIgnoresZero) {
  struct Case {
    std::optional<platform::AudioFormatDescription> format;
    std::uint32_t expected;
  };
  // 44100.5 becomes 44101, where rounding to even would give 44100. A rate that rounds to zero, as
  // 0.4 does, or is negative leaves the old one in place, as do a missing description and one that
  // is not sound. 1e12 is held at the largest 32-bit value.
  for (const Case& c :
       {Case{float_format(48000.4), 48000}, Case{float_format(44099.5), 44100}, Case{float_format(44100.5), 44101},
        Case{float_format(0), 22050}, Case{float_format(0.4), 22050}, Case{float_format(-5), 22050},
        Case{platform::AudioFormatDescription{false, 44100, 32, true}, 22050}, Case{std::nullopt, 22050},
        Case{float_format(1e12), 4294967295u}}) {
    // The starting rate of 22050 is not among the delivered ones, so finding it afterwards means
    // that the delivery was ignored.
    MeetingTarget target{std::make_shared<SampleBuffer>(), std::make_shared<SystemRate>(22050), flag(false)};
    // There are no buffers at all, so the rate is taken from the description even when no samples
    // come with it.
    Delivery{c.format, {}, {}}.deliver(target);
    EXPECT_EQ(target.rate->load(), c.expected);
  }
}

TEST(SystemRateUpdate, PausedDeliveryUpdatesRateButAddsNothing) {
  MeetingTarget target{std::make_shared<SampleBuffer>(), std::make_shared<SystemRate>(48000), flag(true)};
  // One interleaved and one planar delivery, so the pause is checked for both layouts. They share
  // a target, and neither may leave a sample in its buffer.
  for (const Delivery& d : {D{float_format(44100), {D::bytes_of(std::vector<float>{0.5f, 0.5f})}, {2}},
                            D{float_format(44100),
                              {D::bytes_of(std::vector<float>{0.5f}), D::bytes_of(std::vector<float>{0.5f})},
                              {1, 1}}}) {
    d.deliver(target);
  }
  EXPECT_EQ(target.rate->load(), 44100u);
  EXPECT_TRUE(contents(*target.buffer).empty());
}

}  // namespace
}  // namespace veltro::audio
