// Test driver: the application's notification start-up and commands on a headless shell, over the
// real Linux services. Runs the setup hook, then each command named on the command line, printing one
// line per answer ("ok JSON" or "error TEXT"). It exits once every service handler has finished, so
// the start-up permission lines are complete.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "linux/notifications/linux_notifications.h"
#include "linux/process/process.h"
#include "notifications/delegate.h"
#include "notifications/notifications.h"
#include "shell/config.h"
#include "shell/headless_shell.h"

namespace veltro {
namespace {

// Counts handlers handed to the service that have neither run nor been dropped.
class Outstanding {
 public:
  struct Token {
    explicit Token(Outstanding& owner) : owner(&owner) { owner.change(+1); }
    Token(Token&& other) noexcept : owner(std::exchange(other.owner, nullptr)) {}
    ~Token() {
      if (owner) owner->change(-1);
    }
    Outstanding* owner;
  };

  void wait_for_none() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [&] { return count_ == 0; });
  }

 private:
  void change(int delta) {
    std::lock_guard guard(lock_);
    count_ += delta;
    if (count_ == 0) idle_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable idle_;
  int count_ = 0;
};

// Passes every call through; a handler's token goes when the handler has run or been destroyed.
class CountingService final : public platform::UserNotifications {
 public:
  CountingService(platform::UserNotifications& inner, Outstanding& outstanding)
      : inner_(inner), outstanding_(outstanding) {}

  void get_settings(SettingsHandler handler) override {
    inner_.get_settings([token = Outstanding::Token(outstanding_),
                         handler = std::move(handler)](std::int64_t status) mutable { handler(status); });
  }
  void request_authorization(std::uint32_t options, AuthorizationHandler handler) override {
    inner_.request_authorization(
        options, [token = Outstanding::Token(outstanding_), handler = std::move(handler)](
                     bool granted, std::optional<std::string> error) mutable { handler(granted, std::move(error)); });
  }
  void add_request(platform::NotificationRequest request, AddHandler handler) override {
    inner_.add_request(std::move(request),
                       [token = Outstanding::Token(outstanding_), handler = std::move(handler)](
                           std::optional<std::string> error) mutable { handler(std::move(error)); });
  }
  void set_delegate(platform::NotificationDelegate& delegate) override { inner_.set_delegate(delegate); }

 private:
  platform::UserNotifications& inner_;
  Outstanding& outstanding_;
};

void print(const Result<std::string>& answer) {
  if (answer)
    std::cout << "ok " << *answer << std::endl;
  else
    std::cout << "error " << answer.error() << std::endl;
}

Result<std::string> as_json(const Result<bool>& value) {
  if (!value) return fail(value.error());
  return std::string(*value ? "true" : "false");
}

Result<std::string> as_json(const Status& value) {
  if (!value) return fail(value.error());
  return std::string("null");
}

int run(std::vector<std::string_view> commands) {
  shell::HeadlessShell shell(linux_backend::current_executable_path);
  Outstanding outstanding;
  auto dbus = linux_backend::make_user_notifications(std::string(shell::build_settings().bundle_id));
  CountingService center(*dbus, outstanding);
  auto legacy = linux_backend::make_legacy_notifications();
  notifications::Notifications notifications{shell, center, *legacy};

  (void)notifications::delegate::setup_notifications(notifications);
  outstanding.wait_for_none();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == "request_notification_permission") {
      print(as_json(notifications::request_notification_permission(notifications)));
    } else if (commands[i] == "notification_permission_granted") {
      print(as_json(notifications::notification_permission_granted(notifications)));
    } else if (commands[i] == "show_call_recording_reminder" && i + 2 < commands.size()) {
      print(as_json(notifications::show_call_recording_reminder(notifications, std::string(commands[i + 1]),
                                                                std::string(commands[i + 2]))));
      i += 2;
    } else {
      std::cerr << "notify_driver: unknown command " << commands[i] << '\n';
      return 2;
    }
  }
  outstanding.wait_for_none();
  return 0;
}

}  // namespace
}  // namespace veltro

int main(int argc, char** argv) { return veltro::run({argv + 1, argv + argc}); }
