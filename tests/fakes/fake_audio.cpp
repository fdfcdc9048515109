/*
 * Scripts microphone, screen-capture and device-activity services whose results a test sets
 * beforehand. Building an input stream registers its callbacks in a map under a fresh key, and
 * destroying the stream object removes that entry, so the map holds exactly the streams now alive.
 * The test then pushes samples or errors through the newest entry on its own thread. Screen
 * capture works the same way with a single handler slot. Stream objects keep a reference to the
 * fake that made them, so the fake must outlive them.
 */
#include "fake_audio.h"

namespace veltro::fakes {

// Handle to one entry of the owner's live_ map. The entry exists from build_input_stream() until
// the destructor, which is why play() can use at() without a check.
class FakeAudioInput::Stream final : public platform::InputStream {
 public:
  Stream(FakeAudioInput& owner, int key, std::optional<std::string> play_error)
      : owner_(owner), key_(key), play_error_(std::move(play_error)) {}
  ~Stream() override {
    std::lock_guard guard(owner_.lock_);
    owner_.live_.erase(key_);
  }
  // A scripted play error leaves `playing` false, but the stream still counts as live until it is
  // destroyed.
  Status play() override {
    if (play_error_) return fail(*play_error_);
    std::lock_guard guard(owner_.lock_);
    owner_.live_.at(key_)->playing = true;
    return {};
  }

 private:
  FakeAudioInput& owner_;
  int key_;
  std::optional<std::string> play_error_;
};

void FakeAudioInput::set_devices(std::vector<FakeDevice> devices) {
  std::lock_guard guard(lock_);
  devices_ = std::move(devices);
}

void FakeAudioInput::fail_listing(std::string text) {
  std::lock_guard guard(lock_);
  listing_error_ = std::move(text);
}

// `playing` is not consulted, so data also reaches a stream that was built but not yet played.
bool FakeAudioInput::deliver(platform::SampleData data) {
  std::shared_ptr<Live> live;
  {
    std::lock_guard guard(lock_);
    if (live_.empty()) return false;
    // Keys only grow, so the last map entry is the newest stream. With streams 0 and 1 alive, 1
    // receives the data; once 1 is destroyed, 0 does.
    live = live_.rbegin()->second;
  }
  // Called with lock_ released, because the callback may destroy its stream or call back into this
  // fake, and either would deadlock on the non-recursive mutex. The shared_ptr keeps the callbacks
  // alive even if the entry is erased meanwhile.
  live->callbacks.on_data(data);
  return true;
}

bool FakeAudioInput::report_error(std::string_view text) {
  std::shared_ptr<Live> live;
  {
    std::lock_guard guard(lock_);
    if (live_.empty()) return false;
    live = live_.rbegin()->second;
  }
  live->callbacks.on_error(text);
  return true;
}

int FakeAudioInput::live_streams() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(live_.size());
}

// Returns a copy, callbacks included, so a later play() does not change the `playing` flag of a
// result already taken.
std::optional<FakeAudioInput::Live> FakeAudioInput::newest_stream() const {
  std::lock_guard guard(lock_);
  if (live_.empty()) return std::nullopt;
  return *live_.rbegin()->second;
}

// The caller must hold lock_. The pointer leads into devices_ and is valid only until
// set_devices() replaces the list, so callers copy what they need before unlocking.
const FakeDevice* FakeAudioInput::find(const std::string& id) const {
  for (const auto& device : devices_)
    if (device.id == id) return &device;
  return nullptr;
}

Result<std::vector<platform::InputDevice>> FakeAudioInput::input_devices() {
  std::lock_guard guard(lock_);
  if (listing_error_) return fail(*listing_error_);
  std::vector<platform::InputDevice> out;
  for (const auto& device : devices_) out.push_back({device.id});
  return out;
}

Result<std::string> FakeAudioInput::device_name(const platform::InputDevice& device) {
  std::lock_guard guard(lock_);
  const FakeDevice* found = find(device.id);
  if (!found) return fail("A backend-specific error has occurred: no such device");
  if (found->name_error) return fail(*found->name_error);
  return found->name;
}

Result<platform::InputConfig> FakeAudioInput::default_input_config(const platform::InputDevice& device) {
  std::lock_guard guard(lock_);
  const FakeDevice* found = find(device.id);
  if (!found) return fail("The requested device is no longer available");
  return found->config;
}

Result<std::unique_ptr<platform::InputStream>> FakeAudioInput::build_input_stream(const platform::InputDevice& device,
                                                                                  const platform::InputConfig& config,
                                                                                  platform::InputCallbacks callbacks) {
  std::lock_guard guard(lock_);
  const FakeDevice* found = find(device.id);
  if (!found) return fail("The requested device is no longer available");
  if (found->build_error) return fail(*found->build_error);
  // Taken only after the failure checks, so a refused build neither uses up a key nor leaves a
  // live entry.
  const int key = next_stream_++;
  live_[key] = std::make_shared<Live>(Live{device.id, config, std::move(callbacks), false});
  // The play error is copied into the stream here; a later set_devices() does not alter what its
  // play() returns.
  return std::make_unique<Stream>(*this, key, found->play_error);
}

class FakeScreenCapture::Stream final : public platform::CaptureStream {
 public:
  explicit Stream(FakeScreenCapture& owner) : owner_(owner) {}
  ~Stream() override { stop(); }
  void stop() override {
    // An explicit stop() followed by the destructor must count once: running_ goes from 1 to 0 and
    // stops_ from 0 to 1, and the second call changes nothing.
    if (stopped_) return;
    stopped_ = true;
    {
      std::lock_guard guard(owner_.lock_);
      owner_.handler_.reset();
    }
    --owner_.running_;
    ++owner_.stops_;
  }

 private:
  FakeScreenCapture& owner_;
  bool stopped_ = false;
};

// Copies the handler pointer under the lock and calls it outside, so the handler may stop the
// capture while it is running.
bool FakeScreenCapture::deliver(const platform::AudioSampleBuffer& buffer) {
  std::shared_ptr<std::function<void(const platform::AudioSampleBuffer&)>> handler;
  {
    std::lock_guard guard(lock_);
    handler = handler_;
  }
  if (!handler) return false;
  (*handler)(buffer);
  return true;
}

Result<std::vector<platform::Display>> FakeScreenCapture::displays() {
  if (displays_error) return fail(*displays_error);
  return displays_to_report;
}

Result<std::unique_ptr<platform::CaptureStream>> FakeScreenCapture::start_audio_capture(
    const platform::Display&, std::function<void(const platform::AudioSampleBuffer&)> on_audio) {
  // A scripted failure returns before the handler is stored or running_ is raised, so a failed
  // start leaves no trace in the counters.
  if (start_error) return fail(*start_error);
  {
    std::lock_guard guard(lock_);
    handler_ = std::make_shared<std::function<void(const platform::AudioSampleBuffer&)>>(std::move(on_audio));
  }
  ++running_;
  return std::make_unique<Stream>(*this);
}

const FakeDeviceActivity::Device* FakeDeviceActivity::find(std::uint32_t id) const {
  for (const auto& device : devices)
    if (device.id == id) return &device;
  return nullptr;
}

Result<std::vector<std::uint32_t>> FakeDeviceActivity::device_ids() {
  queries.emplace_back("ids");
  // An error or a non-empty list set by the test wins. A successful empty list means "not set" and
  // falls through to the devices: with devices 7 and 9 the answer is {7, 9}.
  if (!ids || !ids->empty()) return ids;
  std::vector<std::uint32_t> out;
  for (const auto& device : devices) out.push_back(device.id);
  return out;
}

Result<bool> FakeDeviceActivity::has_input(std::uint32_t device) {
  // Logged before the lookup, so queries for unknown devices show up in `queries` as well.
  queries.push_back("has_input " + std::to_string(device));
  const Device* found = find(device);
  return found ? found->has_input : fail("no such device");
}

Result<bool> FakeDeviceActivity::is_running_somewhere(std::uint32_t device) {
  queries.push_back("running " + std::to_string(device));
  const Device* found = find(device);
  return found ? found->running : fail("no such device");
}

Result<std::uint32_t> FakeDeviceActivity::default_input_device() {
  queries.emplace_back("default");
  return default_input;
}

}  // namespace veltro::fakes
