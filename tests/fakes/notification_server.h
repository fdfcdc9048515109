#pragma once
// The tests' notification server (tests/integration/notifications/notification_server.py) on a private
// session bus, serving until its standard input closes.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"

namespace veltro::fakes {

// Starts the notification server `script` on `stage` and the bus at `bus_address`, logging each call it gets
// to `log` and its output to `output`, with its further command-line `options` (--mode, --invoke, ...);
// returns once it serves (it then prints the bus address), or -1 when it does not start.
inline pid_t start_notification_server(Stage& stage, const std::string& script, const std::string& bus_address,
                                       const std::filesystem::path& log, const std::filesystem::path& output,
                                       const std::vector<std::string>& options = {}) {
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> args{"/usr/bin/python3", script, "--log", log.string()};
  args.insert(args.end(), options.begin(), options.end());
  std::filesystem::remove(output);
  pid_t pid = stage.add(spawn(args, {"DBUS_SESSION_BUS_ADDRESS=" + bus_address}, output.string(), input[0]), input[1]);
  close(input[0]);
  if (pid <= 0) return -1;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       first_line_of(output).empty() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pid;
}

}  // namespace veltro::fakes
