// The sound-server backend against a real private server of each kind: devices, formats, bit-exact
// delivery from a microphone, the default sink's monitor, device loss and device activity.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "linux/audio/linux_audio.h"
#include "scoped_env.h"
#include "sound_daemon.h"

namespace veltro {
namespace {

using fakes::eventually;

using namespace std::chrono_literals;
using platform::InputConfig;
using platform::InputDevice;
using platform::SampleFormat;
using testing::ServerKind;
using testing::SoundDaemon;

// A stereo float microphone "stereo", hearing what is played into "stereo_feed".
const std::string stereo_float_mic =
    "load-module module-null-sink sink_name=stereo_feed rate=48000 format=float32le channels=2 norewinds=1\n"
    "load-module module-remap-source source_name=stereo master=stereo_feed.monitor channels=2 "
    "source_properties=device.description=StereoMic\n";

// What a stream delivered, gathered on the event thread.
template <class T>
struct Collected {
  // Guards both vectors: the callbacks fill them on the event thread while the test thread polls
  // them.
  std::mutex lock;
  std::vector<T> samples;
  std::vector<std::string> errors;
  std::size_t size() {
    std::lock_guard guard(lock);
    return samples.size();
  }
  // Whether all of `played` has arrived, amid silence.
  bool heard(const std::vector<T>& played) {
    std::lock_guard guard(lock);
    return testing::heard_amid_silence(samples, played);
  }
  std::size_t error_count() {
    std::lock_guard guard(lock);
    return errors.size();
  }
  // The callbacks hold a bare pointer to this object, so it must outlive the stream. The tests
  // declare it before the stream, and locals are destroyed in reverse order.
  platform::InputCallbacks callbacks() {
    return {[this](platform::SampleData data) {
              std::lock_guard guard(lock);
              // T must match the format the stream was opened in: std::get throws when the variant
              // holds a span of another sample type.
              for (T sample : std::get<std::span<const T>>(data)) samples.push_back(sample);
            },
            [this](std::string_view text) {
              std::lock_guard guard(lock);
              errors.emplace_back(text);
            }};
  }
};

// Runs each test once per server kind. A test calls start() first with the script that sets up its
// devices; until then there is neither a server nor a connection to query.
class SoundBackend : public ::testing::TestWithParam<ServerKind> {
 protected:
  void start(const std::string& script) {
    auto started = SoundDaemon::start(GetParam(), script);
    ASSERT_TRUE(started) << started.error();
    // The daemon is kept before the backend opens, so the connection is made to a server that is
    // already up.
    daemon = std::move(*started);
    audio = linux_backend::open_sound_server();
  }

  // Opens `device` in `config`, or in its default config when none is given, and starts it.
  template <class T>
  std::unique_ptr<platform::InputStream> open_playing(const std::string& device, Collected<T>& collected,
                                                      std::optional<InputConfig> config = std::nullopt) {
    InputDevice input{device};
    if (!config) {
      // A failure here is recorded with EXPECT and answered with a null stream, because the ASSERT
      // macros return void and cannot be used in a function with a result. Callers therefore check
      // the pointer before they go on.
      auto own = audio.input->default_input_config(input);
      EXPECT_TRUE(own) << own.error();
      if (!own) return nullptr;
      config = *own;
    }
    auto stream = audio.input->build_input_stream(input, *config, collected.callbacks());
    EXPECT_TRUE(stream) << stream.error();
    if (!stream) return nullptr;
    // A failed play() marks the test as failed but still hands the stream back.
    auto played = (*stream)->play();
    EXPECT_TRUE(played) << played.error();
    return std::move(*stream);
  }

  std::unique_ptr<SoundDaemon> daemon;
  linux_backend::LinuxAudio audio;  // after the daemon: disconnects before it stops
};

TEST_P(SoundBackend, ListsSourcesThatAreNotMonitorsInServerOrderWithTheirDescriptions) {
  // The null sink "second" brings a monitor source of its own but no microphone, so the expected
  // count stays at two.
  start(testing::standard_script + stereo_float_mic + "load-module module-null-sink sink_name=second\n");
  auto devices = audio.input->input_devices();
  ASSERT_TRUE(devices) << devices.error();
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].id, "mic");
  EXPECT_EQ((*devices)[1].id, "stereo");
  auto name = audio.input->device_name((*devices)[1]);
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, "StereoMic");
}

// PipeWire keeps every device in float and lists it so; only its pipe source reports the file's format.
TEST_P(SoundBackend, DefaultConfigIsTheSourcesOwnSpec) {
  start(testing::standard_script + stereo_float_mic +
        "load-module module-pipe-source source_name=pipe file={dir}/pipe.fifo format=s16le rate=48000 "
        "channels=1\n"
        "load-module module-pipe-source source_name=wide file={dir}/wide.fifo format=s24le rate=44100 "
        "channels=2\n");
  // Only "mic" differs between the servers: PulseAudio reports its s16 spec, PipeWire its own
  // float. The other rows hold for both.
  const bool pulseaudio = GetParam() == ServerKind::pulseaudio;
  const struct {
    std::string device;
    InputConfig expected;
  } cases[] = {
      {"mic", {1, 48000, pulseaudio ? SampleFormat::I16 : SampleFormat::F32}},
      {"pipe", {1, 48000, SampleFormat::I16}},
      {"stereo", {2, 48000, SampleFormat::F32}},
      {"wide", {2, 44100, SampleFormat::F32}},  // any other format: opened as float, the server converts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    auto config = audio.input->default_input_config({c.device});
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->channels, c.expected.channels);
    EXPECT_EQ(config->sample_rate, c.expected.sample_rate);
    EXPECT_EQ(config->format, c.expected.format);
  }
}

TEST_P(SoundBackend, MissingDeviceFailsEveryQuery) {
  start(testing::standard_script);
  const InputDevice gone{"no-such-source"};
  auto name = audio.input->device_name(gone);
  ASSERT_FALSE(name);
  // The fixed prefix is the backend's; what follows the colon is the server's own error text.
  EXPECT_EQ(name.error(), "A backend-specific error has occurred: No such entity");
  EXPECT_FALSE(audio.input->default_input_config(gone));
  Collected<float> collected;
  // The config is spelled out, so the refusal comes from the missing source when the stream is
  // built, before any play().
  EXPECT_FALSE(audio.input->build_input_stream(gone, {1, 48000, SampleFormat::F32}, collected.callbacks()));
}

// Opened as mono s16 whatever the server keeps it in: the full range passes unchanged.
TEST_P(SoundBackend, MonoS16StreamDeliversThePlayedSamplesBitExact) {
  start(testing::standard_script);
  Collected<std::int16_t> collected;
  auto stream = open_playing("mic", collected, InputConfig{1, 48000, SampleFormat::I16});
  ASSERT_TRUE(stream);
  std::vector<std::int16_t> played(9600);
  // The product wraps around 16 bits: i = 1 gives 7920, i = 5 gives 39596, stored as -25940. The
  // factor is odd, so no value of this pattern repeats within the 9600 samples, and a dropped or
  // shifted stretch cannot pass for the right one.
  for (std::size_t i = 0; i < played.size(); ++i) played[i] = static_cast<std::int16_t>(i * 7919 + 1);
  // The two extremes of the type, which a detour through a scaled or clipped format could alter.
  played[0] = -32768;
  played[1] = 32767;
  ASSERT_TRUE(daemon->play("mic_feed", 1, played));
  EXPECT_TRUE(eventually([&] { return collected.heard(played); })) << collected.size();
}

TEST_P(SoundBackend, StereoFloatMicrophoneDeliversInterleavedFloats) {
  start(testing::standard_script + stereo_float_mic);
  Collected<float> collected;
  // No config is given, so the source's default applies. It is float on both servers, as
  // Collected<float> needs.
  auto stream = open_playing("stereo", collected);
  ASSERT_TRUE(stream);
  std::vector<float> played(4800);
  // Even samples are the left channel and positive, odd ones the right and negative: i = 0 gives
  // 0.005, i = 1 gives -0.005, i = 99 gives -0.25. Swapped channels would show in the signs.
  for (std::size_t i = 0; i < played.size(); ++i) played[i] = (i % 2 ? -0.25f : 0.5f) * float(i % 100 + 1) / 100;
  ASSERT_TRUE(daemon->play("stereo_feed", 2, played));
  EXPECT_TRUE(eventually([&] { return collected.heard(played); })) << collected.size();
}

TEST_P(SoundBackend, StreamDeliversNothingBeforePlay) {
  start(testing::standard_script);
  Collected<std::int16_t> collected;
  // Built directly, since open_playing() would also start the stream.
  auto stream = audio.input->build_input_stream({"mic"}, {1, 48000, SampleFormat::I16}, collected.callbacks());
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE(daemon->play("mic_feed", 1, std::vector<std::int16_t>(4800, 1000)));
  // That nothing arrives cannot be polled for, so the test waits a fixed time, twice the 100 ms
  // that 4800 samples last.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(collected.size(), 0u);
}

TEST_P(SoundBackend, LosingTheDeviceReportsExactlyOneError) {
  start(testing::standard_script);
  Collected<std::int16_t> collected;
  auto stream = open_playing("mic", collected, InputConfig{1, 48000, SampleFormat::I16});
  ASSERT_TRUE(stream);
  const std::vector<std::int16_t> played(4800, 1234);
  ASSERT_TRUE(daemon->play("mic_feed", 1, played));
  // The sound must have arrived in full before the device goes, or the final check could miss
  // samples that were still on their way.
  ASSERT_TRUE(eventually([&] { return collected.heard(played); }));
  ASSERT_TRUE(daemon->pactl("unload-module module-remap-source"));
  ASSERT_TRUE(eventually([&] { return collected.error_count() > 0; }));
  const std::size_t at_loss = collected.size();
  // Leaves time for a second error or late samples to turn up; either would break the checks
  // below.
  std::this_thread::sleep_for(300ms);
  // Held to the end of the test, so the fields are read directly: size(), heard() and
  // error_count() would lock the same mutex again.
  std::lock_guard guard(collected.lock);
  ASSERT_EQ(collected.errors.size(), 1u);
  EXPECT_EQ(collected.errors[0], "the recording device is no longer available");
  EXPECT_EQ(collected.samples.size(), at_loss);
  EXPECT_TRUE(testing::heard_amid_silence(collected.samples, played));
}

TEST_P(SoundBackend, DefaultSinkMonitorCarriesWhatIsPlayed) {
  start(testing::standard_script);
  auto displays = audio.screen->displays();
  ASSERT_TRUE(displays) << displays.error();
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ((*displays)[0].id, "speakers.monitor");

  // Declared before the capture, whose callback refers to it, so that it is destroyed after it.
  struct {
    std::mutex lock;
    std::vector<float> samples;
    int bad_format = 0;
  } got;
  auto capture = audio.screen->start_audio_capture((*displays)[0], [&](const platform::AudioSampleBuffer& buffer) {
    std::lock_guard guard(got.lock);
    // The format is tested for presence before its fields are read. One buffer with two channels
    // means interleaved stereo. Mismatches are counted here and judged on the test thread.
    const bool format_ok = buffer.format && buffer.format->is_sound && buffer.format->sample_rate == 48000 &&
                           buffer.format->bits_per_channel == 32 && buffer.format->is_float &&
                           buffer.buffers.size() == 1 && buffer.buffers[0].channels == 2;
    if (!format_ok) ++got.bad_format;
    const auto* data = static_cast<const float*>(buffer.buffers[0].data);
    // Four bytes to a float: the count covers both channels together.
    got.samples.insert(got.samples.end(), data, data + buffer.buffers[0].byte_size / 4);
  });
  ASSERT_TRUE(capture) << capture.error();

  // A quarter of a second of stereo: 12000 frames, 24000 floats.
  const std::vector<float> tone(48000 / 4 * 2, 0.5f);
  auto play = [&] { EXPECT_TRUE(daemon->play("speakers", 2, tone)); };
  auto heard = [&] {
    std::lock_guard guard(got.lock);
    // Counts only samples close to the tone's level, so silence around it does not matter.
    return std::count_if(got.samples.begin(), got.samples.end(), [](float s) { return std::abs(s - 0.5f) < 1e-3; });
  };
  play();
  // 6000 of the 24000 samples are enough: this shows that the monitor carries the tone, not that
  // it is complete.
  ASSERT_TRUE(eventually([&] { return heard() >= 48000 / 8; })) << heard();
  EXPECT_EQ(got.bad_format, 0);

  (*capture)->stop();
  // Taken after stop(), so the same tone played again must not raise the count.
  const auto before = heard();
  play();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(heard(), before);
}

TEST_P(SoundBackend, NoDefaultSinkMeansNoDisplay) {
  start(testing::pipe_microphone);
  auto displays = audio.screen->displays();
  // Having no default sink is a successful, empty answer, not an error.
  ASSERT_TRUE(displays) << displays.error();
  EXPECT_TRUE(displays->empty());
}

TEST(SoundBackendWithoutServer, EveryQueryFailsWithTheServersText) {
  // Set before the backend opens. Opening still yields usable objects; the missing socket shows up
  // as an error from each query.
  const fakes::ScopedEnv pulse_server("PULSE_SERVER", "unix:/nonexistent/veltro/native");
  auto audio = linux_backend::open_sound_server();
  auto devices = audio.input->input_devices();
  ASSERT_FALSE(devices);
  EXPECT_THAT(devices.error(), ::testing::StartsWith("A backend-specific error has occurred: "));
  auto displays = audio.screen->displays();
  ASSERT_FALSE(displays);
  EXPECT_FALSE(displays.error().empty());
  EXPECT_FALSE(audio.activity->device_ids());
  EXPECT_FALSE(audio.activity->default_input_device());
}

TEST_P(SoundBackend, DeviceActivityFollowsOtherClientsRecording) {
  start(testing::standard_script);
  auto& activity = *audio.activity;
  auto ids = activity.device_ids();
  ASSERT_TRUE(ids) << ids.error();
  ASSERT_EQ(ids->size(), 1u);
  const std::uint32_t mic = (*ids)[0];
  // Zero is kept for "no such device", as the monitor default further down shows.
  EXPECT_NE(mic, 0u);
  EXPECT_EQ(activity.default_input_device(), mic);
  EXPECT_EQ(activity.has_input(mic), true);
  EXPECT_EQ(activity.is_running_somewhere(mic), false);
  {
    // The recorder lives only in this block. Once its handle is gone, the source must go back to
    // not running.
    auto parec = testing::spawn({"parec", "-d", "mic", "--raw"}, {}, "/dev/null");
    ASSERT_TRUE(parec) << parec.error();
    EXPECT_TRUE(eventually([&] { return activity.is_running_somewhere(mic) == true; }));
  }
  EXPECT_TRUE(eventually([&] { return activity.is_running_somewhere(mic) == false; }));

  // PipeWire's session manager takes a new default up in its own time, on a loaded machine seconds later.
  auto monitor_default = daemon->run_script("set-default-source speakers.monitor\n");
  ASSERT_TRUE(monitor_default) << monitor_default.error();
  // A monitor is not a microphone, so the query succeeds with 0 instead of failing.
  EXPECT_TRUE(eventually([&] { return activity.default_input_device() == 0u; }))
      << "the server says " << daemon->pactl("get-default-source").value_or("nothing");
}

// A stream built and not yet started is corked: it is on the source, yet nothing records from it. It
// comes from a second connection, as another program's would: our own streams are left out anyway.
TEST_P(SoundBackend, CorkedStreamOnASourceDoesNotCountAsRunning) {
  start(testing::standard_script);
  auto& activity = *audio.activity;
  // A failed query becomes 0 as well, so the next check catches both an error and a missing
  // default.
  const std::uint32_t mic = activity.default_input_device().value_or(0);
  ASSERT_NE(mic, 0u);
  linux_backend::LinuxAudio other = linux_backend::open_sound_server();
  const InputDevice device{"mic"};
  auto config = other.input->default_input_config(device);
  ASSERT_TRUE(config) << config.error();
  auto stream =
      other.input->build_input_stream(device, *config, {[](platform::SampleData) {}, [](std::string_view) {}});
  ASSERT_TRUE(stream) << stream.error();
  // Without this wait the check for "not running" could pass merely because the stream had not
  // reached the server yet.
  ASSERT_TRUE(eventually([&] { return !daemon->pactl("list short source-outputs").value_or("").empty(); }))
      << "the built stream is on the source";
  EXPECT_EQ(activity.is_running_somewhere(mic), false);
  // Starting the same stream must flip the answer, which shows that the earlier false came from
  // the cork and not from the stream being overlooked.
  ASSERT_TRUE((*stream)->play());
  EXPECT_TRUE(eventually([&] { return activity.is_running_somewhere(mic) == true; }));
}

// The server's name becomes the suffix of each test name, so it must be unique and made only of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Servers, SoundBackend, ::testing::ValuesIn(testing::every_server),
                         [](const auto& info) { return testing::server_name(info.param); });

}  // namespace
}  // namespace veltro
