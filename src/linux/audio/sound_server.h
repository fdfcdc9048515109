#pragma once
// One connection to the sound server on its own threaded event loop. Every query asks the server
// afresh; nothing is cached. Callers on any thread but the event thread take the loop's lock, start an
// operation and wait for it: every operation waited on has a callback that signals, since waiting on one
// without a callback never wakes up.
#include <pulse/pulseaudio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace veltro::linux_backend {

struct SourceSnapshot {
  std::uint32_t index = PA_INVALID_INDEX;
  std::string name;
  std::string description;
  bool is_monitor = false;
  pa_sample_spec spec{};
  pa_channel_map map{};
};

struct SourceOutputSnapshot {
  std::uint32_t source = PA_INVALID_INDEX;
  bool corked = false;
  bool ours = false;  // a stream of this connection
};

struct ServerDefaults {
  std::string source;  // empty when the server has none
  std::string sink;
};

struct ServerInfo {
  std::string name;  // as the server calls itself ("pulseaudio", "PulseAudio (on PipeWire 0.3.65)")
  std::string version;
  ServerDefaults defaults;
};

class SoundServer {
 public:
  // Holds the event loop locked for its lifetime. Any thread except the event thread.
  class Lock {
   public:
    explicit Lock(SoundServer& server) : loop_(server.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // Starts the event thread; a fatal stop when it cannot be started.
  SoundServer();
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Locked. The ready context, connecting (again) first when there is none; the server's error text.
  Result<pa_context*> context(const Lock& lock);
  // Locked. Blocks until `operation` has finished and releases it; false when it could not be started.
  bool finish(const Lock& lock, pa_operation* operation);
  // Locked. Sleeps until some callback signals.
  void wait(const Lock& lock);
  // Event thread. Wakes every waiter.
  void signal();
  // Locked. Text of the context's last error.
  std::string last_error(const Lock& lock);
  // True on the event thread.
  bool in_event_thread() const;

  // Any thread but the event thread: one fresh query each.
  Result<std::vector<SourceSnapshot>> sources();
  Result<SourceSnapshot> source_by_name(const std::string& name);
  Result<SourceSnapshot> source_by_index(std::uint32_t index);
  Result<std::vector<SourceOutputSnapshot>> source_outputs();
  Result<ServerInfo> server_info();
  Result<ServerDefaults> defaults() {
    auto info = server_info();
    if (!info) return fail(info.error());
    return std::move(info->defaults);
  }
  Result<std::vector<std::string>> sink_names();
  // The monitor source of the named sink; nullopt when there is no such sink.
  Result<std::optional<std::string>> sink_monitor(const std::string& sink);

 private:
  void drop_context(const Lock& lock);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace veltro::linux_backend
