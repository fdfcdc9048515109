#pragma once
// In-memory notification services for unit tests. The user-notification fake answers on a thread of
// its own, as the real service does, and can be scripted to answer, fail or drop each kind of handler.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/legacy_notifications.h"
#include "platform/user_notifications.h"

namespace veltro::fakes {

class FakeUserNotifications final : public platform::UserNotifications {
 public:
  // What the next authorization requests answer; `drop` destroys the handler uncalled.
  struct Verdict {
    bool granted = true;
    std::optional<std::string> error;
    bool drop = false;
  };

  FakeUserNotifications();
  ~FakeUserNotifications() override;

  void set_status(std::int64_t status);
  void set_verdict(Verdict verdict);
  // Error text every later add request fails with (nullopt: accepted).
  void set_add_error(std::optional<std::string> error);
  void set_drop_adds(bool drop);
  // Error text every later removal fails with (nullopt: accepted).
  void set_remove_error(std::optional<std::string> error);

  // Plays the user on the service thread: a choice (a button's id or the click) or a dismissal.
  void choose(std::string identifier, std::string action);
  void dismiss(std::string identifier);

  // Waits until every handler handed over so far has run or been dropped.
  void settle();

  int settings_calls() const;
  int authorization_calls() const;
  std::vector<std::uint32_t> authorization_options() const;
  std::vector<platform::NotificationRequest> added() const;
  // The identifiers of each accepted removal.
  std::vector<std::vector<std::string>> removed() const;
  platform::NotificationDelegate* delegate() const;
  int delegates_set() const;
  // Thread ids the handlers ran on.
  std::vector<std::thread::id> handler_threads() const;

  void get_settings(SettingsHandler handler) override;
  void request_authorization(std::uint32_t options, AuthorizationHandler handler) override;
  void add_request(platform::NotificationRequest request, AddHandler handler) override;
  void remove_delivered(std::vector<std::string> identifiers, AddHandler handler) override;
  void set_delegate(platform::NotificationDelegate& delegate) override;
  void set_responses(platform::NotificationResponses* responses) override;

 private:
  void post(std::move_only_function<void()> work);
  void note_thread();

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::move_only_function<void()>> queue_;
  bool busy_ = false;
  bool stop_ = false;
  std::int64_t status_ = platform::status_authorized;
  Verdict verdict_;
  std::optional<std::string> add_error_;
  bool drop_adds_ = false;
  int settings_calls_ = 0;
  int authorization_calls_ = 0;
  std::vector<std::uint32_t> options_;
  std::vector<platform::NotificationRequest> added_;
  std::optional<std::string> remove_error_;
  std::vector<std::vector<std::string>> removed_;
  platform::NotificationResponses* responses_ = nullptr;
  platform::NotificationDelegate* delegate_ = nullptr;
  int delegates_set_ = 0;
  std::vector<std::thread::id> handler_threads_;
  std::thread thread_;
};

class FakeLegacyNotifications final : public platform::LegacyNotifications {
 public:
  struct Shown {
    std::string title;
    std::string body;
  };

  void set_show_error(std::optional<std::string> error) { show_error_ = std::move(error); }
  const std::optional<std::string>& identity() const { return identity_; }
  int identity_calls() const { return identity_calls_; }
  const std::vector<Shown>& shown() const { return shown_; }

  std::string unbundled_attribution() const override { return "veltro-tests"; }
  Status set_application_identity(std::string_view identifier) override;
  Status show(std::string_view title, std::string_view body) override;

 private:
  std::optional<std::string> identity_;
  int identity_calls_ = 0;
  std::optional<std::string> show_error_;
  std::vector<Shown> shown_;
};

}  // namespace veltro::fakes
