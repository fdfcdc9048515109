// Prints "bar call_detection_ms" (median of 200 snapshots) and "bar start_to_first_sample_ms" (median
// over repeated Start calls until the first microphone sample reached the recorder). Needs PULSE_SERVER
// and the FIFO of the daemon's pipe-source microphone as its argument; a second argument is appended to
// both names (which server was measured).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/call_detection.h"
#include "audio/recorder.h"
#include "linux/audio/linux_audio.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double median_ms(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The real input, noting when the first delivery after each arm() has been handed to the recorder.
class TimedInput final : public veltro::platform::AudioInput {
 public:
  explicit TimedInput(std::shared_ptr<AudioInput> real) : real_(std::move(real)) {}
  void arm() {
    std::lock_guard guard(lock_);
    first_.reset();
  }
  std::optional<Clock::time_point> first() {
    std::lock_guard guard(lock_);
    return first_;
  }

  veltro::Result<std::vector<veltro::platform::InputDevice>> input_devices() override { return real_->input_devices(); }
  veltro::Result<std::string> device_name(const veltro::platform::InputDevice& d) override {
    return real_->device_name(d);
  }
  veltro::Result<veltro::platform::InputConfig> default_input_config(const veltro::platform::InputDevice& d) override {
    return real_->default_input_config(d);
  }
  veltro::Result<std::unique_ptr<veltro::platform::InputStream>> build_input_stream(
      const veltro::platform::InputDevice& device, const veltro::platform::InputConfig& config,
      veltro::platform::InputCallbacks callbacks) override {
    callbacks.on_data = [this, forward = std::move(callbacks.on_data)](veltro::platform::SampleData data) {
      forward(data);
      std::lock_guard guard(lock_);
      if (!first_) first_ = Clock::now();
    };
    return real_->build_input_stream(device, config, std::move(callbacks));
  }

 private:
  std::shared_ptr<AudioInput> real_;
  std::mutex lock_;
  std::optional<Clock::time_point> first_;
};

// Feeds the FIFO microphone like a real one: 5 ms of samples every 5 ms, dropped while the server does not
// read (PipeWire's pipe source reads only while it is recorded from). Opened for reading too, so that
// neither the open nor a write waits for the server.
void feed(const char* fifo, const std::atomic<bool>& running) {
  const int fd = open(fifo, O_RDWR | O_NONBLOCK);
  if (fd < 0) return;
  std::vector<std::int16_t> block(240, 1000);
  while (running) {
    if (write(fd, block.data(), block.size() * 2) < 0 && errno != EAGAIN) break;
    std::this_thread::sleep_for(5ms);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: veltro_bench_sound MIC-FIFO [NAME-SUFFIX]\n");
    return 2;
  }
  const char* suffix = argc == 3 ? argv[2] : "";
  auto sound = veltro::linux_backend::open_sound_server();

  std::vector<double> snapshots;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    (void)veltro::app::take_call_detection_snapshot(*sound.activity, false);
    snapshots.push_back(ms_since(start));
  }

  std::atomic<bool> feeding{true};
  std::thread feeder(feed, argv[1], std::cref(feeding));
  auto input = std::make_shared<TimedInput>(sound.input);
  std::vector<double> starts;
  bool failed = false;
  {
    veltro::audio::Recorder recorder({input, sound.screen});
    for (int i = 0; i < 21; ++i) {
      input->arm();
      const auto start = Clock::now();
      if (auto started = recorder.start(0, false); !started) {
        std::fprintf(stderr, "start failed: %s\n", started.error().c_str());
        failed = true;
        break;
      }
      while (!input->first()) std::this_thread::sleep_for(100us);
      starts.push_back(std::chrono::duration<double, std::milli>(*input->first() - start).count());
      (void)recorder.stop();
    }
  }
  feeding = false;
  feeder.join();
  if (failed) std::_Exit(1);

  std::printf("bar call_detection_ms%s %.3f ms\n", suffix, median_ms(snapshots));
  std::printf("bar start_to_first_sample_ms%s %.1f ms\n", suffix, median_ms(starts));
  std::fflush(stdout);
  std::_Exit(0);  // the audio host thread is detached, as in the application
}
