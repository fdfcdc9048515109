#include "shell/headless_shell.h"

#include <algorithm>

namespace veltro::shell {

namespace {
constexpr std::size_t runtime_workers = 4;
constexpr std::size_t blocking_workers = 2;
}  // namespace

HeadlessShell::HeadlessShell(ExecutablePathQuery executable_path)
    : executable_path_(std::move(executable_path)),
      main_thread_(std::this_thread::get_id()),
      runtime_(runtime_workers),
      blocking_(blocking_workers) {}

HeadlessShell::~HeadlessShell() { end_loop(); }

Status HeadlessShell::run_on_main_thread(platform::Job job) {
  if (is_main_thread()) {
    {
      std::lock_guard guard(lock_);
      if (ended_) return fail("event loop has ended");
    }
    // Runs at once, ahead of queued jobs, and outside the lock so that the job may call back into
    // the shell.
    job();
    return {};
  }
  {
    std::lock_guard guard(lock_);
    if (ended_) return fail("event loop has ended");
    main_jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return {};
}

platform::TimerId HeadlessShell::start_timer(std::chrono::milliseconds delay, platform::Job job) {
  const platform::TimerId id = next_timer_++;
  timers_.emplace(id, Timer{std::chrono::steady_clock::now() + delay, std::move(job)});
  return id;
}

void HeadlessShell::cancel_timer(platform::TimerId timer) { timers_.erase(timer); }

void HeadlessShell::spawn_task(platform::Job task) { runtime_.submit(std::move(task)); }

void HeadlessShell::spawn_blocking(platform::Job work) { blocking_.submit(std::move(work)); }

std::shared_ptr<platform::Window> HeadlessShell::window(std::string_view) { return nullptr; }

Result<std::filesystem::path> HeadlessShell::executable_path() {
  if (!executable_path_) return fail("the executable's path is unknown");
  return executable_path_();
}

void HeadlessShell::run_until(const std::function<bool()>& done) {
  while (!done()) {
    const auto earliest = std::ranges::min_element(timers_, {}, [](const auto& entry) { return entry.second.due; });
    platform::Job job;
    {
      std::unique_lock guard(lock_);
      const auto ready = [&] { return !main_jobs_.empty() || ended_; };
      const bool woken = earliest == timers_.end() ? (ready_.wait(guard, ready), true)
                                                   : ready_.wait_until(guard, earliest->second.due, ready);
      if (ended_) return;
      if (woken) {
        job = std::move(main_jobs_.front());
        main_jobs_.pop_front();
      }
    }
    if (!job) {  // the earliest timer is due
      job = std::move(earliest->second.job);
      timers_.erase(earliest);
    }
    job();
  }
}

void HeadlessShell::run_pending() {
  for (;;) {
    platform::Job job;
    {
      std::lock_guard guard(lock_);
      if (ended_) return;
      if (!main_jobs_.empty()) {
        job = std::move(main_jobs_.front());
        main_jobs_.pop_front();
      }
    }
    if (!job) {
      const auto earliest = std::ranges::min_element(timers_, {}, [](const auto& entry) { return entry.second.due; });
      if (earliest == timers_.end() || earliest->second.due > std::chrono::steady_clock::now()) return;
      job = std::move(earliest->second.job);
      timers_.erase(earliest);
    }
    job();
  }
}

void HeadlessShell::end_loop() {
  if (is_main_thread()) {
    timers_.clear();
    if (watcher_) watcher_->loop_ended();
  }
  std::deque<platform::Job> unrun;
  {
    std::lock_guard guard(lock_);
    ended_ = true;
    unrun.swap(main_jobs_);
  }
  ready_.notify_all();
}

}  // namespace veltro::shell
