// Device activity for call detection: devices are the non-monitor sources (id = index + 1, as 0 means
// none); a device runs somewhere while any other client has an uncorked recording stream on it. Our own
// streams are left out: a server may go on listing one for a moment after it ended (PipeWire does), and
// while we record the answer is masked anyway.
#include <algorithm>
#include <utility>

#include "linux/audio/sound_server_services.h"

namespace veltro::linux_backend {
namespace {

std::uint32_t device_id(std::uint32_t source_index) { return source_index + 1; }
std::uint32_t source_index(std::uint32_t device) { return device - 1; }

class PulseDeviceActivity final : public platform::DeviceActivity {
 public:
  explicit PulseDeviceActivity(std::shared_ptr<SoundServer> server) : server_(std::move(server)) {}

  Result<std::vector<std::uint32_t>> device_ids() override {
    auto sources = server_->sources();
    if (!sources) return fail(sources.error());
    std::vector<std::uint32_t> ids;
    for (const auto& source : *sources)
      if (!source.is_monitor) ids.push_back(device_id(source.index));
    return ids;
  }

  Result<bool> has_input(std::uint32_t device) override {
    if (device == 0) return fail("no device");
    auto source = server_->source_by_index(source_index(device));
    if (!source) return fail(source.error());
    return !source->is_monitor;
  }

  Result<bool> is_running_somewhere(std::uint32_t device) override {
    if (device == 0) return fail("no device");
    auto outputs = server_->source_outputs();
    if (!outputs) return fail(outputs.error());
    return std::ranges::any_of(*outputs, [&](const SourceOutputSnapshot& output) {
      return output.source == source_index(device) && !output.corked && !output.ours;
    });
  }

  // The default source, counted as none when it is a monitor.
  Result<std::uint32_t> default_input_device() override {
    auto defaults = server_->defaults();
    if (!defaults) return fail(defaults.error());
    if (defaults->source.empty()) return 0u;
    auto source = server_->source_by_name(defaults->source);
    if (!source) return fail(source.error());
    return source->is_monitor ? 0u : device_id(source->index);
  }

 private:
  std::shared_ptr<SoundServer> server_;
};

}  // namespace

std::shared_ptr<platform::DeviceActivity> make_device_activity(std::shared_ptr<SoundServer> server) {
  return std::make_shared<PulseDeviceActivity>(std::move(server));
}

}  // namespace veltro::linux_backend
