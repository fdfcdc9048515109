// Microphones: the server's sources that are not monitors, each opened in its own sample spec.
#include <utility>

#include "linux/audio/record_stream.h"
#include "linux/audio/sound_server_services.h"

namespace veltro::linux_backend {
namespace {

// Prefixed to the errors of input_devices and device_name; the other methods pass the server's
// text on as it is.
constexpr std::string_view backend_error = "A backend-specific error has occurred: ";

std::string backend_failure(const std::string& detail) { return std::string(backend_error) + detail; }

// Anything but I16 maps to float, so build_input_stream refuses other formats before it calls
// this.
pa_sample_format_t pulse_format(platform::SampleFormat format) {
  return format == platform::SampleFormat::I16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE;
}

// Owns the recording: destroying this object destroys the RecordStream, which disconnects from the
// server. The stream was connected corked, so audio starts with play().
class PulseInputStream final : public platform::InputStream {
 public:
  explicit PulseInputStream(std::unique_ptr<RecordStream> stream) : stream_(std::move(stream)) {}
  Status play() override { return stream_->uncork(); }

 private:
  std::unique_ptr<RecordStream> stream_;
};

// A device's id is the server's name for the source. input_devices hands it out, the other methods
// look the source up by it, and the stream connects to it.
class PulseInput final : public platform::AudioInput {
 public:
  explicit PulseInput(std::shared_ptr<SoundServer> server) : server_(std::move(server)) {}

  Result<std::vector<platform::InputDevice>> input_devices() override {
    auto sources = server_->sources();
    if (!sources) return fail(backend_failure(sources.error()));
    std::vector<platform::InputDevice> devices;
    // A monitor carries what a sink plays, not a microphone.
    for (const auto& source : *sources)
      if (!source.is_monitor) devices.push_back({source.name});
    return devices;
  }

  // The id is a technical name; the text meant for people is the source's description.
  Result<std::string> device_name(const platform::InputDevice& device) override {
    auto source = server_->source_by_name(device.id);
    if (!source) return fail(backend_failure(source.error()));
    return std::move(source->description);
  }

  // Other formats than s16le and float32le are opened as float32 with the server converting.
  Result<platform::InputConfig> default_input_config(const platform::InputDevice& device) override {
    auto source = server_->source_by_name(device.id);
    if (!source) return fail(source.error());
    // A 24-bit source at 96000 Hz is reported as F32 at 96000 Hz with its own channel count: only
    // the sample format differs.
    const platform::SampleFormat format =
        source->spec.format == PA_SAMPLE_S16LE ? platform::SampleFormat::I16 : platform::SampleFormat::F32;
    return platform::InputConfig{source->spec.channels, source->spec.rate, format};
  }

  // The config need not be the source's default, since the server converts to the spec that is
  // asked for. The returned stream is connected but silent until play().
  Result<std::unique_ptr<platform::InputStream>> build_input_stream(const platform::InputDevice& device,
                                                                    const platform::InputConfig& config,
                                                                    platform::InputCallbacks callbacks) override {
    // The data callback below can present samples only as these two types.
    if (config.format != platform::SampleFormat::I16 && config.format != platform::SampleFormat::F32)
      return fail("unsupported sample format " + std::string(platform::short_name(config.format)));
    auto source = server_->source_by_name(device.id);
    if (!source) return fail(source.error());
    // The last field is start_corked: nothing is delivered between connecting and play().
    RecordRequest request{device.id,
                          {pulse_format(config.format), config.sample_rate, static_cast<std::uint8_t>(config.channels)},
                          source->map,
                          true};
    // The source's own channel map avoids any remixing; a changed channel count gets a default map.
    if (request.map.channels != config.channels &&
        !pa_channel_map_init_extend(&request.map, config.channels, PA_CHANNEL_MAP_DEFAULT))
      return fail("invalid channel count " + std::to_string(config.channels));
    // Captured by value in the callback, which runs long after the reference to config may have
    // ended.
    const bool is_float = config.format == platform::SampleFormat::F32;
    RecordCallbacks record{
        [on_data = std::move(callbacks.on_data), is_float](std::span<const std::byte> bytes) {
          // The span counts samples over all channels, not frames: 3840 bytes are 960 floats or
          // 1920 16-bit values. The casts rely on RecordStream::deliver, which aligns the data for
          // float and so for int16_t as well.
          if (is_float)
            on_data(std::span(reinterpret_cast<const float*>(bytes.data()), bytes.size() / sizeof(float)));
          else
            on_data(
                std::span(reinterpret_cast<const std::int16_t*>(bytes.data()), bytes.size() / sizeof(std::int16_t)));
        },
        std::move(callbacks.on_error)};
    // Blocks until the stream is ready or has failed, so a failure to open is returned here;
    // on_error hears only of later ones.
    auto stream = RecordStream::connect(server_, request, std::move(record));
    if (!stream) return fail(stream.error());
    return std::make_unique<PulseInputStream>(std::move(*stream));
  }

 private:
  std::shared_ptr<SoundServer> server_;
};

}  // namespace

std::shared_ptr<platform::AudioInput> make_input(std::shared_ptr<SoundServer> server) {
  return std::make_shared<PulseInput>(std::move(server));
}

}  // namespace veltro::linux_backend
