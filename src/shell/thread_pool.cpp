/*
 * Runs submitted jobs on threads that share one queue, one lock and one count of waiting workers.
 * Submitting adds a thread when the queue outgrows that count, and destruction wakes and joins
 * them all.
 */
#include "shell/thread_pool.h"

namespace veltro::shell {

ThreadPool::ThreadPool(std::size_t workers) {
  std::lock_guard guard(lock_);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  std::deque<platform::Job> unrun;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    unrun.swap(jobs_);
  }
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void ThreadPool::submit(platform::Job job) {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return;  // destroyed unrun
    jobs_.push_back(std::move(job));
    // A woken worker counts as idle until it holds the lock, so the comparison is with the whole
    // queue: two queued jobs and one idle worker start another thread.
    if (jobs_.size() > idle_) workers_.emplace_back([this] { work(); });
  }
  ready_.notify_one();
}

void ThreadPool::work() {
  for (;;) {
    platform::Job job;
    {
      std::unique_lock guard(lock_);
      ++idle_;
      ready_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
      // An empty queue after the wait means the pool is stopping.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace veltro::shell
