#pragma once
// A private session bus with the test notification server (notification_server.py) on it, for every test
// that needs a notification server; both end with the object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "notification_server.h"
#include "processes.h"

namespace veltro::testing {

class NotificationBus {
 public:
  // The server in `mode` (ok, deny, fail, absent), recording its calls in `log` (its own output beside it, in
  // LOG.out), with the server's further command-line `options`.
  NotificationBus(const std::string& mode, const std::filesystem::path& log, const std::vector<std::string>& options) {
    address_ = fakes::start_session_bus(stage_);
    EXPECT_FALSE(address_.empty());
    std::vector<std::string> arguments{"--mode", mode};
    arguments.insert(arguments.end(), options.begin(), options.end());
    EXPECT_GT(
        fakes::start_notification_server(stage_, NOTIFICATION_SERVER, address_, log, log.string() + ".out", arguments),
        0);
  }

  // DBUS_SESSION_BUS_ADDRESS of the private bus.
  const std::string& address() const { return address_; }

 private:
  fakes::Stage stage_;
  std::string address_;
};

}  // namespace veltro::testing
