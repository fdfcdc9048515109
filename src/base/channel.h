#pragma once
// Unbounded multi-producer, single-consumer queue that knows when either side is gone: a send fails
// once the receiver is destroyed, and a receive reports the end once every sender is destroyed and
// the queue is drained. Queued values are delivered before the end is reported. And one blocking call
// built on it: a job posted elsewhere, whose one answer the caller waits for.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace veltro {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> items;
  std::size_t senders = 1;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard guard(state_->lock);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Any thread. False when the receiver is gone; the value is then dropped.
  bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard guard(state_->lock);
      if (!state_->receiver_alive) return false;
      state_->items.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

 private:
  void release() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard guard(state_->lock);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // The receiving thread. Blocks without a time limit; nullopt once every sender is gone.
  std::optional<T> recv() {
    std::unique_lock guard(state_->lock);
    state_->ready.wait(guard, [&] { return !state_->items.empty() || state_->senders == 0; });
    if (state_->items.empty()) return std::nullopt;
    T value = std::move(state_->items.front());
    state_->items.pop_front();
    return value;
  }

 private:
  void release() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed outside the lock: values may own senders of other channels
    {
      std::lock_guard guard(state_->lock);
      state_->receiver_alive = false;
      dropped.swap(state_->items);
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// Any thread; blocks without a time limit. Makes the channel of the call's one answer and hands `post`
// a task that calls `job` with its sender; `post` passes the task on (to another thread, or it runs
// the task at once) and answers whether it took it. A refusal is answered with its text; a task
// destroyed unrun, or a job that let every copy of the sender go without an answer, with
// `unanswered_text`.
template <class T, class Post, class Job>
Result<T> call_and_wait(Post&& post, Job job, std::string_view unanswered_text) {
  auto [sender, receiver] = make_channel<Result<T>>();
  Status posted = std::forward<Post>(post)(
      [job = std::move(job), sender = std::move(sender)]() mutable { return job(std::move(sender)); });
  if (!posted) return fail(posted.error());
  if (std::optional<Result<T>> answer = receiver.recv()) return std::move(*answer);
  return fail(std::string(unanswered_text));
}

}  // namespace veltro
