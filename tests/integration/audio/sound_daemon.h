#pragma once
// A private headless sound server for integration tests, PulseAudio or PipeWire: its own directory, socket
// and modules, stopped by PID. Also runs the sound server's command-line clients against it.
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "scoped_env.h"

namespace veltro::testing {

// A child process, ended by PID when destroyed; with `group`, the leader of a process group that is
// signalled as a whole.
class Child {
 public:
  explicit Child(pid_t pid, bool group = false) : pid_(pid), group_(group) {}
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)), group_(other.group_) {}
  Child& operator=(Child&&) = delete;
  ~Child();
  pid_t pid() const { return pid_; }
  // Waits for the child to exit; its exit status, or -1.
  int wait();
  // Ends the child (its group) by PID and waits for it.
  void stop();

 private:
  pid_t pid_;
  bool group_;
};

// Starts `argv` with stdin, stdout and stderr redirected to the given files (empty: inherit); with
// `own_group`, as the leader of a new process group.
Result<Child> spawn(const std::vector<std::string>& argv, const std::filesystem::path& stdin_file = {},
                    const std::filesystem::path& stdout_file = {}, const std::filesystem::path& stderr_file = {},
                    bool own_group = false);

enum class ServerKind { pulseaudio, pipewire };
inline constexpr ServerKind every_server[] = {ServerKind::pulseaudio, ServerKind::pipewire};
// "PulseAudio" or "PipeWire": the suffix of a parameterised test's name.
std::string server_name(ServerKind kind);

class SoundDaemon {
 public:
  // Starts the server, runs `script` (module lines as pactl takes them; "{dir}" stands for the private
  // directory) and waits until the server answers with the defaults the script set. Points PULSE_SERVER
  // of this process at it while it lives.
  static Result<std::unique_ptr<SoundDaemon>> start(ServerKind kind, const std::string& script);
  ~SoundDaemon();

  const std::filesystem::path& dir() const { return dir_.path(); }
  const std::string& server() const { return server_; }
  // Runs pactl with `args` against the daemon; its standard output, or the failure.
  Result<std::string> pactl(const std::string& args) const;
  // Runs more script lines against the running server and, as `start` does, waits until the server
  // answers with any default they set.
  Status run_script(const std::string& script) const;
  // Plays raw samples into `sink` ("s16le" or "float32le", 48 kHz) and returns once all were played.
  Status play(const std::string& sink, const std::string& format, int channels, const void* data,
              std::size_t bytes) const;
  template <class T>
  Status play(const std::string& sink, int channels, const std::vector<T>& samples) const {
    return play(sink, sizeof(T) == 2 ? "s16le" : "float32le", channels, samples.data(), samples.size() * sizeof(T));
  }

 private:
  SoundDaemon() = default;
  static Result<Child> launch_pulseaudio(const std::filesystem::path& dir, const std::string& script);
  static Result<Child> launch_pipewire(const std::filesystem::path& dir);
  fakes::TempDir dir_{"veltro-sound"};
  std::string server_ = "unix:" + (dir_.path() / "run" / "native").string();
  std::optional<fakes::ScopedEnv> pulse_server_;
  std::optional<Child> daemon_;
};

// The usual test setup, alike on every server: a null sink "speakers" (default sink) and a mono 48 kHz
// microphone "mic" (default source): a remapped monitor of the null sink "mic_feed", so that what is
// played into "mic_feed" is what the microphone hears, sample for sample, amid silence.
extern const std::string standard_script;

// A microphone without any sink: a pipe source reading "{dir}/mic.fifo".
extern const std::string pipe_microphone;

// Whether `got` is `played` with only silence before and after it (`played` starts and ends with sound).
template <class T>
bool heard_amid_silence(const std::vector<T>& got, const std::vector<T>& played) {
  auto sound = std::find_if(got.begin(), got.end(), [](T s) { return s != T{}; });
  if (played.empty() || played.front() == T{} || played.back() == T{}) return false;
  if (got.end() - sound < static_cast<std::ptrdiff_t>(played.size())) return false;
  return std::equal(played.begin(), played.end(), sound) &&
         std::all_of(sound + static_cast<std::ptrdiff_t>(played.size()), got.end(), [](T s) { return s == T{}; });
}

}  // namespace veltro::testing
