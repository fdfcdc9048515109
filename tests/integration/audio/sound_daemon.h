#pragma once
// A private headless sound-server daemon for integration tests: its own directory, socket and modules,
// stopped by PID. Also runs the sound server's command-line clients against it.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace veltro::testing {

// A child process, ended by PID when destroyed.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Child& operator=(Child&&) = delete;
  ~Child();
  pid_t pid() const { return pid_; }
  // Waits for the child to exit; its exit status, or -1.
  int wait();
  // Ends the child by PID and waits for it.
  void stop();

 private:
  pid_t pid_;
};

// Starts `argv` with stdin, stdout and stderr redirected to the given files (empty: inherit).
Result<Child> spawn(const std::vector<std::string>& argv, const std::filesystem::path& stdin_file = {},
                    const std::filesystem::path& stdout_file = {}, const std::filesystem::path& stderr_file = {});

class SoundDaemon {
 public:
  // Loads the native protocol module, then `script` (module lines; "{dir}" stands for the private
  // directory), and waits until the daemon answers. Points PULSE_SERVER of this process at it.
  // With VELTRO_TEST_PULSE_SERVER set (a server address), no daemon is started: the script's lines run
  // against that server instead and the modules it loaded are unloaded at the end (to try the suite
  // against another server implementation).
  static Result<std::unique_ptr<SoundDaemon>> start(const std::string& script);
  ~SoundDaemon();

  const std::filesystem::path& dir() const { return dir_; }
  const std::string& server() const { return server_; }
  // Runs pactl with `args` against the daemon; its standard output, or the failure.
  Result<std::string> pactl(const std::string& args) const;

 private:
  SoundDaemon(std::filesystem::path dir, std::string server, Child daemon)
      : dir_(std::move(dir)), server_(std::move(server)), daemon_(std::move(daemon)) {}
  static Result<std::unique_ptr<SoundDaemon>> attach(std::filesystem::path dir, std::string server,
                                                     const std::string& script);
  std::filesystem::path dir_;
  std::string server_;
  Child daemon_;
  std::vector<std::string> loaded_modules_;  // on a server this fixture did not start
};

// The usual test setup: a null sink "speakers" (default sink) and a mono s16 48 kHz microphone "mic"
// (default source) fed from the FIFO "{dir}/mic.fifo".
extern const std::string standard_script;

// Writes raw bytes into a FIFO (the pipe source keeps it open for reading).
bool write_fifo(const std::filesystem::path& fifo, const void* data, std::size_t bytes);

}  // namespace veltro::testing
