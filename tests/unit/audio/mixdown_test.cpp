// WAV encoding and the streaming mixdown, checked against a direct rendering of the algorithm.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/journal_mix.h"
#include "audio/mixdown.h"
#include "journal_recording.h"
#include "temp_state_dir.h"
#include "wav_bytes.h"

namespace veltro::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 32-bit value; at + 3 must lie inside the buffer. The top byte is widened
// to unsigned before its shift, since as a promoted int a value of 128 or more would run into the
// sign bit.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Skips the 44-byte header and copies the rest as 16-bit samples. The input must hold at least the
// header, or the unsigned subtraction wraps.
std::vector<std::int16_t> pcm_of(const Bytes& wav) {
  std::vector<std::int16_t> out((wav.size() - 44) / 2);
  std::memcpy(out.data(), wav.data() + 44, out.size() * 2);
  return out;
}

// Builds a store with no sink behind it, so its samples stay in memory; this is the plain input
// that journal results are compared with.
SampleStore store_of(const std::vector<float>& samples) {
  SampleStore store;
  for (float s : samples) store.push_back(s);
  return store;
}

TEST(EncodeWav, ThreeSampleImageByteExact) {
  const std::vector<float> samples{0.0f, 0.5f, -1.0f};
  // The RIFF size 42 is 36 header bytes plus 6 bytes of samples. The rate 48000 is 80 bb 00 00,
  // and the byte rate 96000 is 00 77 01 00. The samples end as 0, 16384 (00 40) and -32767 (01
  // 80).
  const Bytes expected{'R', 'I', 'F', 'F', 42,  0,   0, 0,    'W',  'A', 'V', 'E',  'f',  'm',  't',  ' ', 16,
                       0,   0,   0,   1,   0,   1,   0, 0x80, 0xbb, 0,   0,   0x00, 0x77, 1,    0,    2,   0,
                       16,  0,   'd', 'a', 't', 'a', 6, 0,    0,    0,   0,   0,    0x00, 0x40, 0x01, 0x80};
  EXPECT_EQ(encode_wav(samples, 48000), expected);
}

// The largest sample whose scaled value lies below one half, where adding 0.5 in single precision
// would round up.
float just_below_half_step() {
  // The division is itself rounded, so the product may land on one half or above; the loop steps
  // down one float at a time until it is below.
  float x = 0.5f / 32767.0f;
  while (x * 32767.0f >= 0.5f) x = std::nextafter(x, 0.0f);
  return x;
}

TEST(EncodeWav, ClampsScalesAndRoundsHalfAwayFromZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float sample;
    std::int16_t pcm;
  };
  // The scale is 32767 on both sides, so -32768 is not produced: -3.0 and minus infinity both give
  // -32767. 0.5 scales to 16383.5 and rounds to 16384, 0.25 scales to 8191.75 and rounds to 8192,
  // and NaN becomes silence.
  for (const Case c : {Case{1.7f, 32767}, Case{-3.0f, -32767}, Case{nan, 0}, Case{inf, 32767}, Case{-inf, -32767},
                       Case{0.5f, 16384}, Case{-0.5f, -16384}, Case{0.25f, 8192}, Case{-0.25f, -8192},
                       Case{just_below_half_step(), 0}, Case{-just_below_half_step(), 0},
                       // Scaled exactly to 2.5: away from zero gives the odd 3, where half to even would give 2.
                       Case{0x1.40028p-14f, 3}, Case{-0x1.40028p-14f, -3}, Case{-32768.0f / 32767.0f, -32767}}) {
    EXPECT_EQ(pcm_of(encode_wav(std::vector<float>{c.sample}, 44100)), std::vector<std::int16_t>{c.pcm}) << c.sample;
  }
}

// Every scaled value near each half step, both signs, and a spread over all floats, against
// std::round, which rounds halves away from zero.
TEST(EncodeWav, RoundsLikeStdRoundNearEveryHalfStep) {
  std::vector<float> samples;
  for (int m = 0; m <= 32767; ++m) {
    float x = (static_cast<float>(m) + 0.5f) / 32767.0f;
    // Twenty steps down and then 41 values upward cover the half step itself and twenty floats on
    // either side of it.
    for (int step = 0; step < 20; ++step) x = std::nextafter(x, 0.0f);
    for (int step = 0; step < 41; ++step, x = std::nextafter(x, 2.0f)) {
      samples.push_back(x);
      samples.push_back(-x);
    }
  }
  // The counter has 64 bits because a 32-bit one could not pass the limit and the loop would not
  // end. The stride gives about a million bit patterns, among them subnormals, NaNs and values far
  // outside the range.
  for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)
    samples.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  std::vector<std::int16_t> expected;
  for (const float x : samples) {
    // NaN is handled first, since clamping would let it through and converting it to an integer is
    // undefined.
    const float y = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f) * 32767.0f;
    expected.push_back(static_cast<std::int16_t>(std::round(y)));
  }
  EXPECT_EQ(pcm_of(encode_wav(samples, 48000)), expected);
}

// The mixdown written directly, step by step with whole arrays.
std::vector<float> reference_mix(const std::vector<float>& mic, const std::vector<float>& meeting,
                                 std::uint32_t mic_rate, std::uint32_t system_rate, bool has_system_audio) {
  // Meeting samples are ignored when system audio is off, even if some were passed in.
  if (!has_system_audio) return mic;
  std::vector<float> resampled;
  // An empty track or a zero rate leaves the resampled track empty, so the microphone passes
  // through below without being halved.
  if (!meeting.empty() && system_rate != 0) {
    const auto r = static_cast<std::size_t>(
        std::round(static_cast<double>(mic_rate) / system_rate * static_cast<double>(meeting.size())));
    if (system_rate == mic_rate && r == meeting.size()) {
      resampled = meeting;
    } else {
      for (std::size_t i = 0; i < r; ++i) {
        // The position in the meeting track that output i reads. From 48000 to 44100, output 1
        // falls at about 1.088, so it blends samples 1 and 2 with a weight of about 0.088 on the
        // second. The multiplication comes before the division, because another order could round
        // differently and break the byte comparison.
        const double p = static_cast<double>(system_rate) * static_cast<double>(i) / mic_rate;
        const auto k = static_cast<std::size_t>(std::floor(p));
        const auto f = static_cast<float>(p - static_cast<double>(k));
        const float a = k < meeting.size() ? meeting[k] : 0.0f;
        // After the last sample there is nothing to blend towards, so that sample is held.
        const float b = k + 1 < meeting.size() ? meeting[k + 1] : a;
        resampled.push_back(a + (b - a) * f);
      }
    }
  }
  std::vector<float> out(std::max(mic.size(), resampled.size()));
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Only the stretch where both tracks exist is averaged; the longer track goes on alone at its
    // full level.
    if (i < mic.size() && i < resampled.size()) {
      out[i] = (mic[i] + resampled[i]) * 0.5f;
    } else {
      out[i] = i < mic.size() ? mic[i] : resampled[i];
    }
  }
  return out;
}

// A sine with a peak of 0.9, which stays clear of the clamp. Giving each track its own step makes
// swapped or shifted tracks visible.
std::vector<float> wave(std::size_t count, float step) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = 0.9f * std::sin(step * static_cast<float>(i));
  return out;
}

// The name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
struct MixCase {
  const char* name;
  std::vector<float> mic;
  std::vector<float> meeting;
  std::uint32_t mic_rate;
  std::uint32_t system_rate;
  bool has_system_audio;
};

// Both parameterized tests below run over the same cases, one in memory and one through a journal.
class MixDown : public testing::TestWithParam<MixCase> {};

TEST_P(MixDown, MatchesTheDirectAlgorithm) {
  const MixCase& c = GetParam();
  const auto wav = mix_down(store_of(c.mic), store_of(c.meeting), c.mic_rate, c.system_rate, c.has_system_audio);
  ASSERT_TRUE(wav.has_value()) << wav.error();
  const Bytes bytes = flat_bytes(*wav);
  EXPECT_EQ(bytes,
            encode_wav(reference_mix(c.mic, c.meeting, c.mic_rate, c.system_rate, c.has_system_audio), c.mic_rate));
  // The size is announced separately from the bytes, so the two have to agree.
  EXPECT_EQ(wav->size(), bytes.size());
  // Offset 24 of the header holds the sample rate; the output takes the microphone's rate whatever
  // the meeting's was.
  EXPECT_EQ(u32_at(bytes, 24), c.mic_rate);
}

// Stop with a journal: the chunks already on disk are given back while recording and read again
// while mixing, and the file's bytes are those the in-memory mix gives.
TEST_P(MixDown, FromAJournalGivesTheSameBytes) {
  const MixCase& c = GetParam();
  const fakes::TempStateDir state;
  // The manifest says 48000 for the meeting in each case; the rate used for mixing is the one
  // passed to open below.
  auto journal = Journal::create(state.path() / "journal", JournalManifest{c.mic_rate, c.has_system_audio, 48000, 1});
  ASSERT_TRUE(journal) << journal.error();
  SampleBuffer mic;
  SampleBuffer meeting;
  mic.keep_on_disk(journal->sink(Track::mic));
  // Without system audio there is no meeting file to write to, so any meeting samples stay in
  // memory and must not reach the mix.
  if (c.has_system_audio) meeting.keep_on_disk(journal->sink(Track::meeting));
  SampleStore mic_store = record_track(mic, c.mic);
  SampleStore meeting_store = record_track(meeting, c.meeting);
  EXPECT_LE(chunks_in_memory(mic_store), 2u);
  auto mix = JournalMix::open(std::move(*journal), std::move(mic_store), std::move(meeting_store), c.system_rate);
  ASSERT_TRUE(mix.has_value()) << mix.error();
  const auto wav = mix_down(store_of(c.mic), store_of(c.meeting), c.mic_rate, c.system_rate, c.has_system_audio);
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(mix->size(), wav->size());
  EXPECT_EQ(flat_bytes(*mix), flat_bytes(*wav));
}

constexpr std::size_t chunk = SampleStore::chunk_samples;

// Stretching from 16000 to 48000 makes three outputs from each meeting sample, so 2 * chunk + 9
// samples become 6 * chunk + 27. Shrinking from 48000 to 16000 turns 6 * chunk + 1 samples into 2
// * chunk, as the leftover third rounds down. The loud tracks average (0.9 + 1.6) / 2 = 1.25,
// which clamps, and so do the last 100 meeting samples at 1.6.
INSTANTIATE_TEST_SUITE_P(
    Tracks, MixDown,
    testing::Values(
        MixCase{"MicOnly", wave(chunk + 17, 0.01f), wave(50, 0.3f), 48000, 48000, false},
        MixCase{"SameRateAcrossChunks", wave(chunk + 3000, 0.01f), wave(chunk + 100, 0.02f), 48000, 48000, true},
        MixCase{"MicAt44100", wave(44100, 0.01f), wave(48000, 0.02f), 44100, 48000, true},
        MixCase{"MeetingAt44100", wave(48000, 0.01f), wave(44100, 0.02f), 48000, 44100, true},
        MixCase{"MicAtHalfRate", wave(1000, 0.01f), wave(48000, 0.02f), 24000, 48000, true},
        MixCase{"MeetingLongerContinues", wave(100, 0.01f), wave(5000, 0.02f), 48000, 48000, true},
        // Past the microphone's chunks the output lands in meeting chunks already read, or, when the
        // meeting track is stretched and still needs them, in memory of its own.
        MixCase{"MeetingLongerAcrossChunks", wave(100, 0.01f), wave(3 * chunk + 5, 0.02f), 48000, 48000, true},
        MixCase{"MeetingStretchedPastMic", wave(10, 0.01f), wave(2 * chunk + 9, 0.02f), 48000, 16000, true},
        MixCase{"MeetingShrunkPastMic", wave(chunk, 0.01f), wave(6 * chunk + 1, 0.02f), 16000, 48000, true},
        MixCase{"MicLongerContinues", wave(5000, 0.01f), wave(100, 0.02f), 48000, 48000, true},
        MixCase{"EmptyMeetingLeavesMicUnchanged", wave(3000, 0.01f), {}, 48000, 48000, true},
        MixCase{"ZeroSystemRateLeavesMicUnchanged", wave(3000, 0.01f), wave(3000, 0.02f), 48000, 0, true},
        MixCase{"EmptyMicGivesResampledMeeting", {}, wave(chunk + 7, 0.02f), 16000, 48000, true},
        MixCase{"LoudTracksClamp", std::vector<float>(3000, 0.9f), std::vector<float>(3100, 1.6f), 48000, 48000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixDown, HalfRateTakesEverySecondMeetingSample) {
  // Output i reads position 2 * i exactly, so the fraction is zero and no blending takes place.
  // With no microphone samples nothing is halved either.
  const std::vector<float> meeting = wave(48000, 0.05f);
  const auto wav = mix_down(SampleStore{}, store_of(meeting), 24000, 48000, true);
  ASSERT_TRUE(wav.has_value());
  std::vector<float> every_second;
  for (std::size_t i = 0; i < meeting.size(); i += 2) every_second.push_back(meeting[i]);
  EXPECT_EQ(flat_bytes(*wav), encode_wav(every_second, 24000));
}

TEST(MixDown, NothingCapturedFails) {
  struct Case {
    std::vector<float> mic;
    std::vector<float> meeting;
    std::uint32_t system_rate;
    bool has_system_audio;
  };
  // Having meeting samples is not enough: they do not count with system audio off or at a zero
  // rate, and one sample at 4 MHz resamples to 48000 / 4000000 = 0.012 outputs, which rounds to
  // none.
  for (const Case& c : {Case{{}, {}, 48000, false}, Case{{}, {0.5f}, 48000, false}, Case{{}, {}, 48000, true},
                        Case{{}, {0.5f}, 0, true}, Case{{}, {0.5f}, 4'000'000, true}}) {
    const auto wav = mix_down(store_of(c.mic), store_of(c.meeting), 48000, c.system_rate, c.has_system_audio);
    ASSERT_FALSE(wav.has_value());
    EXPECT_EQ(wav.error(), "No samples captured");
  }
}

TEST(ResampledLength, RoundsHalfAwayAndNeverExceedsWhatAHeaderDescribes) {
  struct Case {
    std::size_t meeting;
    std::uint32_t mic_rate;
    std::uint32_t system_rate;
    std::size_t expected;
  };
  // 3 samples at half rate give 1.5 and round to 2, 1 gives 0.5 and rounds to 1, and 1 at a third
  // gives 0. A zero system rate yields 0 instead of a division by zero. The last two cases would
  // pass the limit and are held at max_samples.
  for (const Case c : {Case{48000, 44100, 48000, 44100}, Case{3, 1, 2, 2}, Case{1, 1, 2, 1}, Case{1, 1, 3, 0},
                       Case{0, 48000, 48000, 0}, Case{10, 48000, 0, 0},
                       Case{SampleStore::max_samples, 96000, 48000, SampleStore::max_samples},
                       Case{1, 4'294'967'295u, 1, SampleStore::max_samples}}) {
    EXPECT_EQ(resampled_length(c.meeting, c.mic_rate, c.system_rate), c.expected)
        << c.meeting << " " << c.mic_rate << " " << c.system_rate;
  }
}

}  // namespace
}  // namespace veltro::audio
