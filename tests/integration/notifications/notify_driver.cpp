// Test driver: the application's notification start-up and commands on a headless shell, over the
// real Linux services. Runs the setup hook, then each command named on the command line, printing one
// line per answer ("ok JSON" or "error TEXT") and one per report of the service ("chosen ID ACTION",
// "closed ID"). It exits once every service handler has finished, so the start-up permission lines are
// complete.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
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
  // A token raises the count when made and lowers it once when its last holder goes. Declaring a
  // move constructor leaves the type without a copy, so a closure that holds one can't be copied
  // either, and one handler stands for one count.
  struct Token {
    explicit Token(Outstanding& owner) : owner(&owner) { owner.change(+1); }
    // The source gives up its owner, so its destructor does nothing. A token moved twice on its
    // way into the service still counts as 1, not 3.
    Token(Token&& other) noexcept : owner(std::exchange(other.owner, nullptr)) {}
    ~Token() {
      if (owner) owner->change(-1);
    }
    Outstanding* owner;
  };

  // Returns at once when nothing is pending. A handler that makes another call through the
  // counting service takes the new token while its own still lives, so the count goes 1, 2, 1 and
  // the wait doesn't end between two steps of a chain.
  void wait_for_none() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [&] { return count_ == 0; });
  }

 private:
  // Runs on whichever thread makes or drops a token, hence the lock. Waiters are woken at zero,
  // the one value they wait for.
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
  // Both arguments are held by reference and must outlive this object and the handlers it has
  // passed on.
  CountingService(platform::UserNotifications& inner, Outstanding& outstanding)
      : inner_(inner), outstanding_(outstanding) {}

  // The token is built with the closure, before the inner call starts, so the count is already up
  // if the answer comes at once on another thread. A closure dropped without being run lowers it
  // too.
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
  void remove_delivered(std::vector<std::string> identifiers, AddHandler handler) override {
    inner_.remove_delivered(std::move(identifiers),
                            [token = Outstanding::Token(outstanding_), handler = std::move(handler)](
                                std::optional<std::string> error) mutable { handler(std::move(error)); });
  }
  void set_delegate(platform::NotificationDelegate& delegate) override { inner_.set_delegate(delegate); }
  void set_responses(platform::NotificationResponses* responses) override { inner_.set_responses(responses); }

 private:
  platform::UserNotifications& inner_;
  Outstanding& outstanding_;
};

// The service's reports, one line each, in the order they came.
class Reports final : public platform::NotificationResponses {
 public:
  void chosen(const std::string& identifier, const std::string& action) override {
    add("chosen " + identifier + " " + action);
  }
  void closed(const std::string& identifier) override { add("closed " + identifier); }

  // Takes the oldest report and removes it, so two calls give two different lines. There is no
  // time limit: it blocks until a report comes.
  std::string next() {
    std::unique_lock guard(lock_);
    arrived_.wait(guard, [&] { return !lines_.empty(); });
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

 private:
  void add(std::string line) {
    std::lock_guard guard(lock_);
    lines_.push_back(std::move(line));
    arrived_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::string> lines_;
};

// Any thread. Blocks until the service has answered.
template <class Start>
Status wait_for(Start start) {
  // The promise lives in this frame and the handler holds a reference to it; waiting on the future
  // below keeps the frame alive until the answer. The handler has to be called exactly once, from
  // a thread other than this blocked one unless start() itself calls it.
  std::promise<Status> done;
  start([&done](std::optional<std::string> error) {
    done.set_value(error ? Status(fail(std::move(*error))) : Status());
  });
  return done.get_future().get();
}

// std::endl flushes, so a process reading through a pipe sees an answer before the next command
// runs.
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

// Success carries no value here, so it is printed as "ok null".
Result<std::string> as_json(const Status& value) {
  if (!value) return fail(value.error());
  return std::string("null");
}

// Later locals refer to earlier ones: the counting service to the backend and the counter, the
// notifications to the counting service. Destruction in reverse order depends on this sequence.
int run(std::vector<std::string_view> commands) {
  shell::HeadlessShell shell(linux_backend::current_executable_path);
  Outstanding outstanding;
  auto dbus = linux_backend::make_user_notifications(std::string(shell::build_settings().bundle_id));
  CountingService center(*dbus, outstanding);
  Reports reports;
  center.set_responses(&reports);
  auto legacy = linux_backend::make_legacy_notifications();
  notifications::Notifications notifications{shell, center, *legacy};

  (void)notifications::delegate::setup_notifications(notifications);
  // Start-up requests finish before the first command, so their output doesn't mix with the
  // answers that follow.
  outstanding.wait_for_none();
  // A command steps the index over its own arguments. The bounds are part of the match: with 3
  // words a reminder at index 0 passes, as 0 + 2 < 3, while with 2 words it falls through to the
  // unknown command branch.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] == "request_notification_permission") {
      print(as_json(notifications::request_notification_permission(notifications)));
    } else if (commands[i] == "notification_permission_granted") {
      print(as_json(notifications::notification_permission_granted(notifications)));
    } else if (commands[i] == "show_call_recording_reminder" && i + 2 < commands.size()) {
      print(as_json(notifications::show_call_recording_reminder(notifications, std::string(commands[i + 1]),
                                                                std::string(commands[i + 2]))));
      i += 2;
    } else if (commands[i] == "notify_with_action" && i + 5 < commands.size()) {
      // IDENTIFIER TITLE BODY ACTION_ID ACTION_TITLE: clickable, one button.
      platform::NotificationRequest request{std::string(commands[i + 1]), std::string(commands[i + 2]),
                                            std::string(commands[i + 3])};
      request.actions.push_back({std::string(commands[i + 4]), std::string(commands[i + 5])});
      request.clickable = true;
      request.urgency = platform::Urgency::critical;
      request.silent = true;
      // The lambda runs inside wait_for before it returns, so it may capture the request by
      // reference and move it out.
      print(as_json(wait_for([&](auto handler) { center.add_request(std::move(request), std::move(handler)); })));
      i += 5;
    } else if (commands[i] == "remove" && i + 1 < commands.size()) {
      std::vector<std::string> identifiers{std::string(commands[i + 1])};
      print(as_json(
          wait_for([&](auto handler) { center.remove_delivered(std::move(identifiers), std::move(handler)); })));
      i += 1;
    } else if (commands[i] == "await_report") {
      std::cout << reports.next() << std::endl;
    } else {
      std::cerr << "notify_driver: unknown command " << commands[i] << '\n';
      return 2;
    }
  }
  outstanding.wait_for_none();
  // The reports object is destroyed before the service, being declared after it, so the service
  // must let go of the pointer first.
  center.set_responses(nullptr);
  return 0;
}

}  // namespace
}  // namespace veltro

// The two pointers form a range that skips the program's name. Without arguments it is empty, and
// just the start-up runs.
int main(int argc, char** argv) { return veltro::run({argv + 1, argv + argc}); }
