#pragma once
// One blocking call over asynchronous notification services: a job runs on the main thread, starts
// the service's work and hands clones of its reply slot to the completion handlers; the caller waits
// for the first answer, or learns that every holder of the slot let go without answering.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/channel.h"
#include "base/result.h"
#include "platform/shell.h"

namespace veltro::notifications {

inline constexpr const char* interrupted_text = "main thread notification call interrupted";

// A shared handle to the one answer of a call. Copies share the same slot; when the last copy goes
// while the slot is still open, the caller's wait ends unanswered.
template <class T>
class ReplySlot {
 public:
  explicit ReplySlot(Sender<Result<T>> sender) : state_(std::make_shared<State>(std::move(sender))) {}

 private:
  struct State {
    explicit State(Sender<Result<T>> sender) : sender(std::move(sender)) {}
    std::mutex lock;
    std::optional<Sender<Result<T>>> sender;
  };
  std::shared_ptr<State> state_;

  template <class U>
  friend void reply_once(const ReplySlot<U>& slot, Result<U> value);
};

// Any thread, any number of times. The first answer reaches the caller; later ones are dropped.
template <class T>
void reply_once(const ReplySlot<T>& slot, Result<T> value) {
  std::lock_guard guard(slot.state_->lock);
  if (!slot.state_->sender) return;
  slot.state_->sender->send(std::move(value));  // a caller that is gone drops it
  slot.state_->sender.reset();
}

// Any thread. The service's error text when there is one, `value` otherwise (none for void).
template <class T, class... Value>
void answer(const ReplySlot<T>& slot, std::optional<std::string> error, Value... value) {
  if (error) return reply_once<T>(slot, fail(std::move(*error)));
  reply_once<T>(slot, Result<T>(std::move(value)...));
}

template <class T>
using MainThreadJob = std::move_only_function<void(ReplySlot<T>)>;

// Any thread; blocks without a time limit. On the main thread the job runs in place and the wait
// relies on the service answering from its own thread. Unanswered, the call fails with
// `unanswered_text`.
template <class T>
Result<T> ask_on_main(platform::Shell& shell, MainThreadJob<T> job,
                      std::string_view unanswered_text = interrupted_text) {
  return call_and_wait<T>(
      [&shell](platform::Job task) { return shell.run_on_main_thread(std::move(task)); },
      [job = std::move(job)](Sender<Result<T>> sender) mutable { job(ReplySlot<T>(std::move(sender))); },
      unanswered_text);
}

}  // namespace veltro::notifications
