// System audio: the monitor of the default sink stands for the display's audio.
#include <array>
#include <utility>

#include "linux/audio/record_stream.h"
#include "linux/audio/sound_server_services.h"
#include "platform/screen_capture.h"

namespace veltro::linux_backend {
namespace {

// Interleaved stereo floats, 8 bytes a frame. The format description given to on_audio states
// 32-bit float by hand, so the two must change together.
constexpr pa_sample_spec capture_spec{PA_SAMPLE_FLOAT32LE, platform::capture_audio_rate, 2};

class MonitorStream final : public platform::CaptureStream {
 public:
  explicit MonitorStream(std::unique_ptr<RecordStream> stream) : stream_(std::move(stream)) {}
  // Destroying the stream takes the loop's lock and removes its callbacks, so no on_audio call
  // runs once this has returned. A second call finds the pointer empty and does nothing.
  void stop() override { stream_.reset(); }

 private:
  std::unique_ptr<RecordStream> stream_;
};

class PulseScreenCapture final : public platform::ScreenCapture {
 public:
  explicit PulseScreenCapture(std::shared_ptr<SoundServer> server) : server_(std::move(server)) {}

  // The default sink's monitor, or none when the server has no default sink.
  Result<std::vector<platform::Display>> displays() override {
    auto defaults = server_->defaults();
    if (!defaults) return fail(defaults.error());
    // Having nothing to capture is an empty list, not an error; errors are kept for failed
    // queries. The same holds below when the sink is gone by the time its monitor is asked for.
    if (defaults->sink.empty()) return std::vector<platform::Display>{};
    auto monitor = server_->sink_monitor(defaults->sink);
    if (!monitor) return fail(monitor.error());
    if (!*monitor) return std::vector<platform::Display>{};
    return std::vector<platform::Display>{{std::move(**monitor)}};
  }

  Result<std::unique_ptr<platform::CaptureStream>> start_audio_capture(
      const platform::Display& display, std::function<void(const platform::AudioSampleBuffer&)> on_audio) override {
    // The display's id is used as the name of the source to record. The stream starts uncorked, so
    // on_audio may already run on the event thread before this function returns.
    RecordRequest request{display.id, capture_spec, {}, false};
    pa_channel_map_init_stereo(&request.map);
    RecordCallbacks record{[on_audio = std::move(on_audio)](std::span<const std::byte> bytes) {
                             // The view points straight at the delivery's bytes, which are valid
                             // only during the call; on_audio has to copy what it wants to keep.
                             const std::array<platform::AudioBufferView, 1> buffers{
                                 platform::AudioBufferView{bytes.data(), bytes.size(), capture_spec.channels}};
                             on_audio(platform::AudioSampleBuffer{
                                 platform::AudioFormatDescription{true, capture_spec.rate, 32, true}, buffers});
                           },
                           // A capture that ends on its own goes unnoticed, as on the other platforms.
                           [](std::string_view) {}};
    auto stream = RecordStream::connect(server_, request, std::move(record));
    if (!stream) return fail(stream.error());
    return std::make_unique<MonitorStream>(std::move(*stream));
  }

 private:
  std::shared_ptr<SoundServer> server_;
};

}  // namespace

std::shared_ptr<platform::ScreenCapture> make_screen_capture(std::shared_ptr<SoundServer> server) {
  return std::make_shared<PulseScreenCapture>(std::move(server));
}

}  // namespace veltro::linux_backend
