#pragma once
// In-memory audio services for unit tests: scripted devices, deliveries and every failure the
// recorder knows about. Tests drive the capture callbacks by hand through the live streams.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_input.h"
#include "platform/device_activity.h"
#include "platform/screen_capture.h"

namespace veltro::fakes {

struct FakeDevice {
  std::string id;
  std::string name;
  Result<platform::InputConfig> config = platform::InputConfig{1, 48000, platform::SampleFormat::F32};
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
  std::optional<std::string> name_error;
};

class FakeAudioInput final : public platform::AudioInput {
 public:
  // The live stream's callbacks, for delivering data or errors as the capture thread would.
  struct Live {
    std::string device_id;
    platform::InputConfig config;
    platform::InputCallbacks callbacks;
    bool playing = false;
  };

  void set_devices(std::vector<FakeDevice> devices);
  void fail_listing(std::string text);

  // Delivers to the newest live stream; false when none is live.
  bool deliver(platform::SampleData data);
  bool report_error(std::string_view text);
  int live_streams() const;
  std::optional<Live> newest_stream() const;

  Result<std::vector<platform::InputDevice>> input_devices() override;
  Result<std::string> device_name(const platform::InputDevice& device) override;
  Result<platform::InputConfig> default_input_config(const platform::InputDevice& device) override;
  Result<std::unique_ptr<platform::InputStream>> build_input_stream(const platform::InputDevice& device,
                                                                    const platform::InputConfig& config,
                                                                    platform::InputCallbacks callbacks) override;

 private:
  class Stream;
  const FakeDevice* find(const std::string& id) const;

  mutable std::mutex lock_;
  std::vector<FakeDevice> devices_;
  std::optional<std::string> listing_error_;
  std::map<int, std::shared_ptr<Live>> live_;
  int next_stream_ = 0;
};

class FakeScreenCapture final : public platform::ScreenCapture {
 public:
  std::vector<platform::Display> displays_to_report{{"display-1"}};
  std::optional<std::string> displays_error;
  std::optional<std::string> start_error;

  // Delivers one sample buffer to the running capture; false when none runs.
  bool deliver(const platform::AudioSampleBuffer& buffer);
  int running() const { return running_.load(); }
  int stops() const { return stops_.load(); }

  Result<std::vector<platform::Display>> displays() override;
  Result<std::unique_ptr<platform::CaptureStream>> start_audio_capture(
      const platform::Display& display, std::function<void(const platform::AudioSampleBuffer&)> on_audio) override;

 private:
  class Stream;
  std::mutex lock_;
  std::shared_ptr<std::function<void(const platform::AudioSampleBuffer&)>> handler_;
  std::atomic<int> running_{0};
  std::atomic<int> stops_{0};
};

class FakeDeviceActivity final : public platform::DeviceActivity {
 public:
  struct Device {
    std::uint32_t id = 0;
    Result<bool> has_input = true;
    Result<bool> running = false;
  };
  Result<std::vector<std::uint32_t>> ids;  // set by tests; defaults to the ids of `devices`
  std::vector<Device> devices;
  Result<std::uint32_t> default_input = 0u;
  std::vector<std::string> queries;  // "ids", "has_input N", "running N", "default"

  Result<std::vector<std::uint32_t>> device_ids() override;
  Result<bool> has_input(std::uint32_t device) override;
  Result<bool> is_running_somewhere(std::uint32_t device) override;
  Result<std::uint32_t> default_input_device() override;

 private:
  const Device* find(std::uint32_t id) const;
};

}  // namespace veltro::fakes
