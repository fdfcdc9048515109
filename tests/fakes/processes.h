#pragma once
// The programs a test starts around the code under test: starting and stopping them by PID, the virtual
// display and a private session bus, and a Stage that owns what it started and stops it in reverse order
// when it goes, so that a failed ASSERT's early return leaves no process behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scoped_env.h"

extern char** environ;

namespace veltro::fakes {

// Starts a program with extra environment, `input` as its standard input when given, its standard output
// appended to `output` and its standard error to `errors` (empty: to `output` too). Pipes made with pipe()
// stay open in the child. -1 when it could not start.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {},
                   const std::string& output = "/dev/null", int input = -1, const std::string& errors = {}) {
  // A variable in `extra_env` replaces the inherited one: with both, a program reads the first.
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view inherited = *entry;
    auto name = inherited.substr(0, inherited.find('=') + 1);
    if (std::ranges::none_of(extra_env, [&](const std::string& e) { return e.starts_with(name); }))
      env.emplace_back(inherited);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const std::string& error_file = errors.empty() ? output : errors;
  posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends a child and waits for it. One already waited for is left alone: its number may be another's now.
inline void stop(pid_t pid) {
  if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Exit status of a process (128 + the signal that ended it), waiting up to `limit` (the test's own
// patience, not a measured bar).
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

inline std::string first_line_of(const std::filesystem::path& file) {
  std::string line;
  std::ifstream in(file);
  std::getline(in, line);
  return line;
}

// What a test started: processes, and what outlives them (their folders, servers that stop themselves).
// Everything goes in the reverse order it came, the processes by SIGTERM after their standard input closes.
class Stage {
 public:
  Stage() = default;
  ~Stage() {
    while (!parts_.empty()) {
      end(parts_.back());
      parts_.pop_back();
    }
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // Takes over the process `pid` (none when it is -1, a program that did not start) and, when given, the
  // write end of its standard input. Returns `pid`.
  pid_t add(pid_t pid, int input = -1) {
    if (pid > 0) {
      parts_.push_back({.pid = pid, .input = input});
    } else if (input >= 0) {
      close(input);
    }
    return pid;
  }

  // Starts a program (as `fakes::spawn` does) that the stage then owns.
  pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {},
              const std::string& output = "/dev/null") {
    return add(fakes::spawn(args, extra_env, output));
  }

  // Keeps `thing` until its turn comes; returns it.
  template <class T>
  T* keep(std::unique_ptr<T> thing) {
    T* kept = thing.get();
    parts_.push_back({.kept = std::shared_ptr<void>(std::move(thing))});
    return kept;
  }

  // Stops the process `pid` now, before the rest: a test that takes a server away.
  void stop(pid_t pid) {
    auto part = std::ranges::find(parts_, pid, &Part::pid);
    if (pid <= 0 || part == parts_.end()) return;
    end(*part);
    parts_.erase(part);
  }

 private:
  struct Part {
    pid_t pid = -1;
    int input = -1;
    std::shared_ptr<void> kept;
  };

  static void end(Part& part) {
    if (part.input >= 0) close(part.input);
    fakes::stop(part.pid);
    part.kept.reset();
  }

  std::vector<Part> parts_;
};

namespace process_detail {

// The first line a program writes to a pipe (Xvfb's display number, the bus address).
inline std::string first_line_from(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  return line;
}

// Starts `args` with "{fd}" in them standing for a pipe the program announces itself on, and returns its
// announcement; empty when it did not start.
inline std::string announced(Stage& stage, std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  for (auto& arg : args)
    if (auto at = arg.find("{fd}"); at != std::string::npos) arg.replace(at, 4, std::to_string(fds[1]));
  pid_t pid = stage.add(fakes::spawn(args));
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    return {};
  }
  return first_line_from(fds[0]);
}

// A session bus that only the test's own programs are on: no service folder of the system's (where a
// desktop's notification daemon or portal lies, ready to be started), only `services`, which stays empty.
inline std::string session_bus_configuration(const std::filesystem::path& socket,
                                             const std::filesystem::path& services) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
         socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)" +
         services.string() + R"(</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

}  // namespace process_detail

// Xvfb on a free display, on `stage`; the DISPLAY value, or empty when it did not start.
inline std::string start_virtual_display(Stage& stage) {
  auto number = process_detail::announced(
      stage, {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
  return number.empty() ? "" : ":" + number;
}

// A private session bus on `stage`, with its configuration, socket and service folder in a folder of its
// own; its address, or empty when it did not start.
inline std::string start_session_bus(Stage& stage) {
  auto* dir = stage.keep(std::make_unique<TempDir>("veltro-bus"));
  if (dir->path().empty()) return {};
  auto config = dir->path() / "session.conf";
  std::filesystem::create_directory(dir->path() / "services");
  std::ofstream(config) << process_detail::session_bus_configuration(dir->path() / "socket", dir->path() / "services");
  return process_detail::announced(
      stage, {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address={fd}"});
}

}  // namespace veltro::fakes
