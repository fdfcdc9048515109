/*
 * Tests the recorder against fake microphones and a fake screen capture. Requests such as start,
 * pause and stop are served by a host thread and come back as a status; samples enter through the
 * fakes' `deliver`, and `stop` hands back a WAV source whose samples are compared. The fixture's
 * tests cover the session's states, its listener, mixing, the journal and failed starts. Those at
 * the end use the request channel itself, or destroy a recorder, to see what happens when one side
 * goes away.
 */
#include "audio/recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "eventually.h"
#include "fake_audio.h"
#include "recordings/recording_file.h"
#include "scoped_env.h"
#include "temp_state_dir.h"
#include "wav_bytes.h"

namespace veltro::audio {
namespace {

using fakes::FakeAudioInput;
using fakes::FakeDevice;
using fakes::FakeScreenCapture;
using platform::InputConfig;
using platform::SampleFormat;
using recordings::system_clock_time;
using recordings::write_recording_file_in;

// Members are destroyed in reverse order, so the state directory exists before the recorder and
// outlasts the handle. The fixture keeps its own share of both fakes to feed and inspect them.
// With two devices set, the valid indexes are 0 and 1.
class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() { input->set_devices({FakeDevice{"mic-a", "Microphone A"}, FakeDevice{"mic-b", "Microphone B"}}); }

  void deliver_mic(std::vector<float> samples) { ASSERT_TRUE(input->deliver(std::span<const float>(samples))); }

  fakes::TempStateDir state;
  std::shared_ptr<FakeAudioInput> input = std::make_shared<FakeAudioInput>();
  std::shared_ptr<FakeScreenCapture> screen = std::make_shared<FakeScreenCapture>();
  Recorder recorder{AudioBackends{input, screen}};
};

std::string error_of(const Status& status) { return status ? "" : status.error(); }

// Skips the 44-byte header and copies the rest as 16-bit values, so 48 bytes give two samples. At
// least 44 bytes must be there, since the subtraction is unsigned.
std::vector<std::int16_t> wav_samples(const WavSource& wav) {
  const std::vector<std::uint8_t> bytes = flat_bytes(*wav);
  std::vector<std::int16_t> out((bytes.size() - 44) / 2);
  std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
  return out;
}

// Each row: the request, the answer it gets, the flags afterwards and the change the listener heard of,
// before the answer.
TEST_F(RecorderTest, FollowsTheTransitionTable) {
  enum Request { Start, Pause, Resume, Mute, Levels, Stop, Deliver };
  // An empty `answer` means success. The rows share one recorder, so each starts from the state
  // the last one left. `told` is empty where nothing changed: a second Pause succeeds but is not
  // announced, while a Stop without samples answers an error and still ends the session.
  const struct {
    Request request;
    std::string answer;
    bool flag;
    bool paused = false;
    std::optional<SessionChange> told = std::nullopt;
  } steps[] = {
      {Pause, "No active recording", false},
      {Resume, "No active recording", false},
      {Mute, "No active recording", false},
      {Levels, "No active recording", false},
      {Stop, "No active recording", false},
      {Start, "", true, false, SessionChange::started},
      {Start, "Recording already in progress", true},
      {Pause, "", true, true, SessionChange::paused},
      {Pause, "", true, true},
      {Resume, "", true, false, SessionChange::resumed},
      {Resume, "", true},
      {Mute, "", true},
      {Levels, "", true},
      {Pause, "", true, true, SessionChange::paused},
      {Stop, "No samples captured", false, false, SessionChange::stopped},
      {Stop, "No active recording", false},
      {Start, "", true, false, SessionChange::started},
      {Deliver, "", true},
      {Pause, "", true, true, SessionChange::paused},
      {Stop, "", false, false, SessionChange::stopped},
      {Start, "", true, false, SessionChange::started},  // a new session starts unpaused
      {Stop, "No samples captured", false, false, SessionChange::stopped},
  };
  // The listener may run on another thread, so `told` is touched only under this lock.
  std::mutex lock;
  std::vector<SessionChange> told;
  recorder.listen([&](SessionChange change) {
    std::lock_guard guard(lock);
    told.push_back(change);
  });
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    std::string answer;
    switch (step.request) {
      case Start: answer = error_of(recorder.start(0, false)); break;
      case Pause: answer = error_of(recorder.pause()); break;
      case Resume: answer = error_of(recorder.resume()); break;
      case Mute: answer = error_of(recorder.set_mic_muted(true)); break;
      case Levels: {
        auto levels = recorder.levels();
        answer = levels ? "" : levels.error();
        break;
      }
      case Stop: {
        auto wav = recorder.stop();
        answer = wav ? "" : wav.error();
        break;
      }
      case Deliver: deliver_mic({0.5f}); break;
    }
    EXPECT_EQ(answer, step.answer) << "step " << i;
    EXPECT_EQ(recorder.is_recording(), step.flag) << "step " << i;
    EXPECT_EQ(recorder.is_paused(), step.paused) << "step " << i;
    std::lock_guard guard(lock);
    EXPECT_EQ(told, step.told ? std::vector{*step.told} : std::vector<SessionChange>{}) << "step " << i;
    told.clear();
  }
  // The listener holds references to `lock` and `told`, which end with this function, while the
  // recorder lives on in the fixture.
  recorder.listen({});
}

// Once listen() returns, the listener it replaced is not running and is never called again: its owner
// may go right away.
TEST_F(RecorderTest, AReplacedListenerIsNeverCalledAgain) {
  ASSERT_TRUE(recorder.start(0, false));
  std::atomic<bool> replaced{false}, called_late{false};
  std::atomic<int> heard{0};
  recorder.listen([&](SessionChange) {
    // The delay makes it likely that a call is under way when the listener is replaced, which is
    // the case under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (replaced) called_late = true;
    ++heard;
  });
  std::jthread toggling([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      (void)recorder.pause();
      (void)recorder.resume();
    }
  });
  ASSERT_TRUE(fakes::eventually([&] { return heard > 3; }));
  recorder.listen({});
  // Set only after `listen` has returned: a call still in its sleep then, or one made later, would
  // find it true and be noticed.
  replaced = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // more changes, told to nobody
  toggling.request_stop();
  toggling.join();
  EXPECT_FALSE(called_late);
}

TEST_F(RecorderTest, StopReturnsWhatWasCapturedBeforeThePause) {
  ASSERT_TRUE(recorder.start(1, false));
  EXPECT_EQ(input->newest_stream()->device_id, "mic-b");
  EXPECT_TRUE(input->newest_stream()->playing);
  deliver_mic({0.5f, -1.0f});
  ASSERT_TRUE(recorder.pause());
  // This sample comes while paused and is dropped. The mute set during the pause outlasts Resume,
  // so the next 0.25 is dropped too, leaving just the first two.
  deliver_mic({0.25f});
  ASSERT_TRUE(recorder.set_mic_muted(true));
  ASSERT_TRUE(recorder.resume());
  deliver_mic({0.25f});
  auto wav = recorder.stop();
  ASSERT_TRUE(wav) << wav.error();
  // Full scale is 32767: 0.5 * 32767 = 16383.5 rounds to 16384, and -1 gives -32767.
  EXPECT_EQ(wav_samples(*wav), (std::vector<std::int16_t>{16384, -32767}));
  EXPECT_EQ(input->live_streams(), 0);
}

TEST_F(RecorderTest, LevelsFollowMuteAndSystemAudio) {
  ASSERT_TRUE(recorder.start(0, true));
  deliver_mic(std::vector<float>(100, 0.1f));
  auto levels = recorder.levels();
  ASSERT_TRUE(levels);
  EXPECT_NEAR(levels->mic, 0.6f, 1e-5);
  EXPECT_EQ(levels->meeting, 0.0f);
  ASSERT_TRUE(recorder.set_mic_muted(true));
  EXPECT_EQ(recorder.levels()->mic, 0.0f);
  ASSERT_TRUE(recorder.set_mic_muted(false));
  // A steady 0.1 reads as 0.6. It comes back with no delivery since the mute, so muting hides the
  // reading and leaves what it is worked out from alone.
  EXPECT_NEAR(recorder.levels()->mic, 0.6f, 1e-5);
}

TEST_F(RecorderTest, MixesTheMeetingTrackWhenSystemAudioIsOn) {
  ASSERT_TRUE(recorder.start(0, true));
  EXPECT_EQ(screen->running(), 1);
  deliver_mic({0.5f, 0.5f});
  const float meeting[] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};  // three stereo frames
  const platform::AudioBufferView view{meeting, sizeof meeting, 2};
  ASSERT_TRUE(screen->deliver({platform::AudioFormatDescription{true, 48000, 32, true}, std::span(&view, 1)}));
  // Two microphone samples meet three meeting frames. Where both exist they are averaged, (0.5 +
  // 0.25) / 2 = 0.375, or 12288; the third frame is alone and keeps its full 0.25, or 8192.
  auto wav = recorder.stop();
  ASSERT_TRUE(wav) << wav.error();
  // Mixed where both exist; the longer meeting track carries on alone.
  EXPECT_EQ(wav_samples(*wav), (std::vector<std::int16_t>{12288, 12288, 8192}));
  EXPECT_EQ(screen->running(), 0);
  EXPECT_EQ(input->live_streams(), 0);
}

// The journal lives from Start until the file is written; a file that cannot be written leaves it.
TEST_F(RecorderTest, TheJournalOutlivesStopUntilTheFileIsWritten) {
  // Both outcomes run on one recorder and one state directory, so each pass has to end with no
  // journal left, or the next would count two. That is why the failed pass deletes its own.
  for (const bool writable : {false, true}) {
    ASSERT_TRUE(recorder.start(0, true));
    ASSERT_EQ(state.journals().size(), 1u);
    deliver_mic({0.5f, 0.5f});
    auto wav = recorder.stop();
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(state.journals().size(), 1u);
    const auto file =
        write_recording_file_in(writable ? state.path() : state.path() / "missing", **wav, system_clock_time);
    EXPECT_EQ(file.has_value(), writable);
    EXPECT_EQ(state.journals().size(), writable ? 0u : 1u);
    wav->reset();
    if (!writable) std::filesystem::remove_all(state.journals().at(0));
  }
}

TEST_F(RecorderTest, WithoutAJournalTheRecordingRunsInMemory) {
  // A regular file stands where the state directory should be, so nothing can be created below it.
  // The variable must be set before Start, which is when the journal is opened.
  std::ofstream(state.path() / "file") << "not a directory";
  const fakes::ScopedEnv state_home("XDG_STATE_HOME", (state.path() / "file").string());
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(recorder.start(0, false));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.starts_with("[veltro-audio] recording journal unavailable: " + (state.path() / "file").string()))
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  deliver_mic({0.5f, -1.0f});
  auto wav = recorder.stop();
  ASSERT_TRUE(wav) << wav.error();
  EXPECT_EQ(wav_samples(*wav), (std::vector<std::int16_t>{16384, -32767}));
}

// Any order of requests keeps the host thread serving, and the flag tracks the session.
TEST_F(RecorderTest, ServesAnySequenceOfRequests) {
  std::mt19937 random(7);
  bool recording = false;
  for (int i = 0; i < 400; ++i) {
    switch (random() % 7) {
      case 0: {
        // Index 2 lies past the two devices, so a start can fail while idle as well. What must
        // hold is that none succeeds during a session.
        const bool started = recorder.start(random() % 3, random() % 2).has_value();
        EXPECT_TRUE(!started || !recording);
        recording = recording || started;
        break;
      }
      case 1: EXPECT_EQ(recorder.pause().has_value(), recording); break;
      case 2: EXPECT_EQ(recorder.resume().has_value(), recording); break;
      case 3: EXPECT_EQ(recorder.set_mic_muted(random() % 2).has_value(), recording); break;
      case 4: EXPECT_EQ(recorder.levels().has_value(), recording); break;
      case 5: {
        auto wav = recorder.stop();
        // During a session Stop may give a recording or `No samples captured`, so only the idle
        // text is checked; either way the session is over.
        if (!recording) {
          EXPECT_EQ(wav.error(), "No active recording");
        }
        recording = false;
        break;
      }
      default:  // 6
        // Samples are delivered only during a session, when there is a stream to take them. The
        // count can be 0, which makes an empty delivery.
        if (recording) deliver_mic(std::vector<float>(random() % 50, 0.25f));
        break;
    }
    ASSERT_EQ(recorder.is_recording(), recording) << "request " << i;
  }
}

// One way for Start to fail. `arrange` runs after the fixture has set its two devices, so a case
// that changes nothing still has them. `text` is the whole error expected, and `name` becomes part
// of the test's name, so it must be unique.
struct StartFailure {
  std::string name;
  std::function<void(FakeAudioInput&, FakeScreenCapture&)> arrange;
  std::uint64_t index;
  bool system_audio;
  std::string text;
};

class StartFailureTest : public RecorderTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, AnswersTheTextAndLeavesNothingRunning) {
  GetParam().arrange(*input, *screen);
  EXPECT_EQ(error_of(recorder.start(GetParam().index, GetParam().system_audio)), GetParam().text);
  // A start that fails partway has to leave neither stream running and no journal, whichever part
  // failed. The answer to Pause also shows that the host thread still serves requests.
  EXPECT_FALSE(recorder.is_recording());
  EXPECT_EQ(input->live_streams(), 0);
  EXPECT_EQ(screen->running(), 0);
  EXPECT_EQ(error_of(recorder.pause()), "No active recording");
  EXPECT_TRUE(state.journals().empty());
}

FakeDevice device_with(std::function<void(FakeDevice&)> change) {
  FakeDevice device{"mic-a", "Microphone A"};
  change(device);
  return device;
}

// Errors from listing, building and playing come back word for word, while a configuration error
// gets a prefix and capture errors a hint on permission. The cases with system audio on keep the
// fixture's working microphones, so the capture is what fails.
INSTANTIATE_TEST_SUITE_P(
    Recorder, StartFailureTest,
    ::testing::Values(
        StartFailure{"index_past_end", [](auto&, auto&) {}, 2, false,
                     "No input device at index 2 (refresh the device list)"},
        StartFailure{"no_devices", [](auto& in, auto&) { in.set_devices({}); }, 0, false,
                     "No input device at index 0 (refresh the device list)"},
        StartFailure{"listing_fails",
                     [](auto& in, auto&) { in.fail_listing("A backend-specific error has occurred: gone"); }, 0, false,
                     "A backend-specific error has occurred: gone"},
        StartFailure{"config_fails",
                     [](auto& in, auto&) { in.set_devices({device_with([](auto& d) { d.config = fail("busy"); })}); },
                     0, false, "input config: busy"},
        StartFailure{
            "unsupported_format",
            [](auto& in, auto&) {
              in.set_devices({device_with([](auto& d) { d.config = InputConfig{2, 44100, SampleFormat::I32}; })});
            },
            0, false, "Unsupported sample format I32; try 48 kHz / 16-bit in system audio settings"},
        StartFailure{
            "build_fails",
            [](auto& in, auto&) { in.set_devices({device_with([](auto& d) { d.build_error = "no stream"; })}); }, 0,
            false, "no stream"},
        StartFailure{"play_fails",
                     [](auto& in, auto&) { in.set_devices({device_with([](auto& d) { d.play_error = "no play"; })}); },
                     0, false, "no play"},
        StartFailure{"no_shareable_content", [](auto&, auto& sc) { sc.displays_error = "denied"; }, 0, true,
                     "Could not access shareable content (grant Screen Recording in System Settings): denied"},
        StartFailure{"no_display", [](auto&, auto& sc) { sc.displays_to_report.clear(); }, 0, true,
                     "No display found for system audio capture"},
        StartFailure{"capture_refused", [](auto&, auto& sc) { sc.start_error = "refused"; }, 0, true,
                     "Could not start system audio capture (check Screen Recording permission): refused"}),
    [](const auto& info) { return info.param.name; });

TEST(RequestPattern, ReportsAHostThreadThatIsGone) {
  // The receiver goes before the request is sent, so the send itself fails and no reply is waited
  // for.
  auto [tx, rx] = make_channel<HostCmd>();
  { auto gone = std::move(rx); }
  auto [reply_tx, reply_rx] = make_channel<Status>();
  EXPECT_EQ(send_cmd(tx, HostCmd{HostCmd::Pause{reply_tx}}).error(), "Audio thread disconnected");
}

TEST(RequestPattern, ReportsAReplyDroppedUnanswered) {
  // A host that takes requests and drops them unanswered, as a dying thread would.
  auto [tx, rx] = make_channel<HostCmd>();
  // Each command received is destroyed as the loop goes round, and the reply sender inside it goes
  // too.
  std::thread host([rx = std::move(rx)]() mutable {
    while (rx.recv()) {
    }
  });
  auto [reply_tx, reply_rx] = make_channel<Status>();
  // The reply sender is moved into the command, leaving none here; one kept in this function would
  // hold the reply channel open and `recv` would wait.
  ASSERT_TRUE(send_cmd(tx, HostCmd{HostCmd::Pause{std::move(reply_tx)}}));
  EXPECT_EQ(reply_rx.recv(), std::nullopt);
  { auto gone = std::move(tx); }
  // The loop ends when the request channel's sender is gone, so dropping it has to come before the
  // join.
  host.join();
}

// Builds its own fakes without the fixture, since the recorder has to be destroyed while the test
// can still look at them.
TEST(RecorderLifetime, DestroyingTheHandleEndsTheSession) {
  fakes::TempStateDir state;
  auto input = std::make_shared<FakeAudioInput>();
  auto screen = std::make_shared<FakeScreenCapture>();
  input->set_devices({FakeDevice{"mic-a", "Microphone A"}});
  {
    Recorder recorder{AudioBackends{input, screen}};
    ASSERT_TRUE(recorder.start(0, true));
  }
  // The detached host thread tears the session down once it sees the queue end.
  EXPECT_TRUE(fakes::eventually([&] { return !input->live_streams() && !screen->running(); }));
  EXPECT_EQ(input->live_streams(), 0);
  EXPECT_EQ(screen->stops(), 1);
}

}  // namespace
}  // namespace veltro::audio
