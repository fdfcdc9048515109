#pragma once
// A private session bus (dbus-run-session) with the test notification server (notification_server.py)
// on it, for every test that needs a notification server; both end when the server's input closes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace veltro::testing {

inline pid_t spawn_process(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions, char** env) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env) != 0) return -1;
  return pid;
}

// The exit status, 128 + the signal that ended it, or -1.
inline int wait_for_exit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class NotificationBus {
 public:
  // The server in `mode` (ok, deny, fail, absent), recording its calls in `log`, with the server's further
  // command-line `options`.
  NotificationBus(const std::string& mode, const std::filesystem::path& log, const std::vector<std::string>& options) {
    int to_server[2], from_server[2];
    EXPECT_EQ(pipe2(to_server, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(from_server, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
    std::vector<std::string> argv{
        "dbus-run-session", "--", "/usr/bin/python3", NOTIFICATION_SERVER, "--mode", mode, "--log", log.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    pid_ = spawn_process(argv, &actions, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_server[0]);
    close(from_server[1]);
    input_ = to_server[1];
    char c;
    while (read(from_server[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(from_server[0]);
  }
  ~NotificationBus() {
    close(input_);
    if (pid_ > 0) wait_for_exit(pid_);
  }
  NotificationBus(const NotificationBus&) = delete;
  NotificationBus& operator=(const NotificationBus&) = delete;

  // DBUS_SESSION_BUS_ADDRESS of the private bus.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string address_;
};

}  // namespace veltro::testing
