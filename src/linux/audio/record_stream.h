#pragma once
// A recording stream on one source, shared by the microphone and the system-audio capture.
#include <pulse/pulseaudio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "linux/audio/sound_server.h"

namespace veltro::linux_backend {

struct RecordRequest {
  std::string source;
  pa_sample_spec spec{};
  pa_channel_map map{};
  bool start_corked = false;
};

struct RecordCallbacks {
  // Event thread. One delivery of whole frames, aligned for the sample type; holes are skipped.
  std::function<void(std::span<const std::byte>)> on_data;
  // Event thread. Called at most once, when the stream fails after it was ready (device lost, server gone).
  std::function<void(std::string_view)> on_failed;
};

class RecordStream {
 public:
  // Host thread. Connects and waits until the stream is ready; the server's error text otherwise.
  static Result<std::unique_ptr<RecordStream>> connect(const std::shared_ptr<SoundServer>& server,
                                                       const RecordRequest& request, RecordCallbacks callbacks);
  // Host thread. Disconnects; no callback runs once it has returned.
  ~RecordStream();
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // Host thread. Starts a stream connected corked.
  Status uncork();

 private:
  RecordStream(std::shared_ptr<SoundServer> server, RecordCallbacks callbacks);
  static void on_state(pa_stream* stream, void* self) noexcept;
  static void on_read(pa_stream* stream, std::size_t bytes, void* self) noexcept;
  void deliver(const void* data, std::size_t bytes);
  void detach(const SoundServer::Lock& lock);

  std::shared_ptr<SoundServer> server_;
  RecordCallbacks callbacks_;
  pa_stream* stream_ = nullptr;
  bool ready_ = false;
  bool failure_reported_ = false;
  std::vector<float> scratch_;  // for the rare delivery that is not aligned
};

}  // namespace veltro::linux_backend
