/*
 * Service requests and simulated user responses become closures on one queue, which a single
 * worker thread runs in the order posted. Setters script the outcomes and getters hand back copies
 * of what was recorded, with one mutex guarding both. Outcomes are read when a closure runs, not
 * when the request is made, so a test scripts first, requests, then calls settle before it
 * inspects the records. The legacy fake has no thread or lock and answers directly in the caller.
 */
#include "fake_notifications.h"

namespace veltro::fakes {

FakeUserNotifications::FakeUserNotifications() {
  thread_ = std::thread([this] {
    std::unique_lock guard(lock_);
    while (true) {
      changed_.wait(guard, [&] { return stop_ || !queue_.empty(); });
      // Reached with an empty queue only when stopping, so work queued before destruction still
      // runs before the thread ends.
      if (queue_.empty()) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      // Set before the lock is released: the queue may already be empty while this work still
      // runs, and settle must not take that for idle.
      busy_ = true;
      // Work runs unlocked because the closures, and handlers that call back into this fake, take
      // the same non-recursive mutex.
      guard.unlock();
      work();
      work = nullptr;  // captured handlers are released on the service thread too
      guard.lock();
      busy_ = false;
      changed_.notify_all();
    }
  });
}

FakeUserNotifications::~FakeUserNotifications() {
  {
    std::lock_guard guard(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FakeUserNotifications::post(std::move_only_function<void()> work) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(work));
  }
  // The worker and settle wait on the same condition variable; waking just one could pick settle
  // and leave the new work unnoticed.
  changed_.notify_all();
}

// Takes the lock itself, so callers must have released it. Dropped requests return before this and
// leave no thread id.
void FakeUserNotifications::note_thread() {
  std::lock_guard guard(lock_);
  handler_threads_.push_back(std::this_thread::get_id());
}

// Must not be called from a handler: busy_ stays true until that handler returns, so the wait
// would never end.
void FakeUserNotifications::settle() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return queue_.empty() && !busy_; });
}

void FakeUserNotifications::set_status(std::int64_t status) {
  std::lock_guard guard(lock_);
  status_ = status;
}

void FakeUserNotifications::set_verdict(Verdict verdict) {
  std::lock_guard guard(lock_);
  verdict_ = std::move(verdict);
}

void FakeUserNotifications::set_add_error(std::optional<std::string> error) {
  std::lock_guard guard(lock_);
  add_error_ = std::move(error);
}

void FakeUserNotifications::set_drop_adds(bool drop) {
  std::lock_guard guard(lock_);
  drop_adds_ = drop;
}

void FakeUserNotifications::set_remove_error(std::optional<std::string> error) {
  std::lock_guard guard(lock_);
  remove_error_ = std::move(error);
}

// The listener is read under the lock and called after it: set_responses first waits for the service
// thread to be idle, so no report is under way when the listener goes.
void FakeUserNotifications::choose(std::string identifier, std::string action) {
  post([this, identifier = std::move(identifier), action = std::move(action)] {
    platform::NotificationResponses* responses;
    {
      std::lock_guard guard(lock_);
      responses = responses_;
    }
    if (responses) responses->chosen(identifier, action);
  });
}

void FakeUserNotifications::dismiss(std::string identifier) {
  post([this, identifier = std::move(identifier)] {
    platform::NotificationResponses* responses;
    {
      std::lock_guard guard(lock_);
      responses = responses_;
    }
    if (responses) responses->closed(identifier);
  });
}

int FakeUserNotifications::settings_calls() const {
  std::lock_guard guard(lock_);
  return settings_calls_;
}

int FakeUserNotifications::authorization_calls() const {
  std::lock_guard guard(lock_);
  return authorization_calls_;
}

std::vector<std::uint32_t> FakeUserNotifications::authorization_options() const {
  std::lock_guard guard(lock_);
  return options_;
}

std::vector<platform::NotificationRequest> FakeUserNotifications::added() const {
  std::lock_guard guard(lock_);
  return added_;
}

std::vector<std::vector<std::string>> FakeUserNotifications::removed() const {
  std::lock_guard guard(lock_);
  return removed_;
}

platform::NotificationDelegate* FakeUserNotifications::delegate() const {
  std::lock_guard guard(lock_);
  return delegate_;
}

int FakeUserNotifications::delegates_set() const {
  std::lock_guard guard(lock_);
  return delegates_set_;
}

std::vector<std::thread::id> FakeUserNotifications::handler_threads() const {
  std::lock_guard guard(lock_);
  return handler_threads_;
}

void FakeUserNotifications::get_settings(SettingsHandler handler) {
  post([this, handler = std::move(handler)]() mutable {
    std::int64_t status;
    {
      std::lock_guard guard(lock_);
      ++settings_calls_;
      status = status_;
    }
    note_thread();
    handler(status);
  });
}

void FakeUserNotifications::request_authorization(std::uint32_t options, AuthorizationHandler handler) {
  post([this, options, handler = std::move(handler)]() mutable {
    Verdict verdict;
    {
      std::lock_guard guard(lock_);
      ++authorization_calls_;
      options_.push_back(options);
      verdict = verdict_;
    }
    // The call and its options are already recorded here; the handler is destroyed uncalled when
    // the worker clears the work.
    if (verdict.drop) return;
    note_thread();
    handler(verdict.granted, verdict.error);
  });
}

void FakeUserNotifications::add_request(platform::NotificationRequest request, AddHandler handler) {
  post([this, request = std::move(request), handler = std::move(handler)]() mutable {
    std::optional<std::string> error;
    bool drop;
    {
      std::lock_guard guard(lock_);
      error = add_error_;
      drop = drop_adds_;
      // A drop wins over an error: with both set, nothing is recorded and the handler never hears
      // the error.
      if (!error && !drop) added_.push_back(request);
    }
    if (drop) return;
    note_thread();
    handler(error);
  });
}

void FakeUserNotifications::remove_delivered(std::vector<std::string> identifiers, AddHandler handler) {
  post([this, identifiers = std::move(identifiers), handler = std::move(handler)]() mutable {
    std::optional<std::string> error;
    {
      std::lock_guard guard(lock_);
      error = remove_error_;
      // One entry per call, not per identifier: removing a and b together, then c, leaves two
      // entries.
      if (!error) removed_.push_back(identifiers);
    }
    note_thread();
    handler(error);
  });
}

void FakeUserNotifications::set_responses(platform::NotificationResponses* responses) {
  // Has to precede the guard, since settle locks the same mutex.
  settle();  // no report is being made while the listener changes
  std::lock_guard guard(lock_);
  responses_ = responses;
}

void FakeUserNotifications::set_delegate(platform::NotificationDelegate& delegate) {
  std::lock_guard guard(lock_);
  // Only the address is kept, so the delegate must outlive its use through delegate().
  delegate_ = &delegate;
  ++delegates_set_;
}

Status FakeLegacyNotifications::set_application_identity(std::string_view identifier) {
  // Counted before the check, so refused calls count too: two calls leave a count of 2 and the
  // first identifier in place.
  ++identity_calls_;
  if (identity_) return fail("application identity already set");
  identity_ = std::string(identifier);
  return {};
}

Status FakeLegacyNotifications::show(std::string_view title, std::string_view body) {
  if (show_error_) return fail(*show_error_);
  shown_.push_back({std::string(title), std::string(body)});
  return {};
}

}  // namespace veltro::fakes
