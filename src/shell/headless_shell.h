#pragma once
// The shell without a window: a main-thread job queue driven by the thread that constructed it, an
// asynchronous runtime and a pool for blocking work. It has no pages to send events to, no windows and
// no display, and is opened with no links. Used by the command-line tool, tests and benchmarks.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/shell.h"
#include "shell/thread_pool.h"

namespace veltro::shell {

// Any thread. Where the running executable is, as the platform reports it.
using ExecutablePathQuery = std::function<Result<std::filesystem::path>()>;

class HeadlessShell final : public platform::Shell {
 public:
  // Without a query the shell cannot tell where its executable is (tests that do not ask).
  explicit HeadlessShell(ExecutablePathQuery executable_path = {});
  ~HeadlessShell() override;

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  Status run_on_main_thread(platform::Job job) override;
  platform::TimerId start_timer(std::chrono::milliseconds delay, platform::Job job) override;
  void cancel_timer(platform::TimerId timer) override;
  void spawn_task(platform::Job task) override;
  void spawn_blocking(platform::Job work) override;
  std::shared_ptr<platform::Window> window(std::string_view label) override;
  Result<std::filesystem::path> executable_path() override;
  std::optional<std::string> web_engine_version() const override { return std::nullopt; }
  void listen(const platform::CallingDocument&, std::string_view) override {}
  void unlisten(const platform::CallingDocument&, std::string_view) override {}
  void emit(std::string_view, std::string_view, std::optional<std::string_view>) override {}
  void emit_to_document(const platform::CallingDocument&, std::string_view, std::string_view) override {}
  void watch_documents(platform::DocumentsWatcher* watcher) override { watcher_ = watcher; }
  std::optional<std::vector<std::string>> current_links() override { return std::nullopt; }
  std::vector<std::string> window_labels() override { return {}; }
  std::vector<platform::Monitor> monitors() override { return {}; }
  std::optional<platform::WindowPosition> cursor_position() override { return std::nullopt; }
  platform::Theme theme() override { return platform::Theme::light; }

  // Main thread. Runs queued main-thread jobs and due timers until `done` holds (checked after each).
  void run_until(const std::function<bool()>& done);
  // Main thread. Runs the main-thread jobs queued and the timers due by now, and those they bring, without
  // waiting for more.
  void run_pending();
  // Main thread. Ends the loop: the documents' watcher hears of it, queued jobs are destroyed unrun and
  // later ones refused.
  void end_loop();

 private:
  ExecutablePathQuery executable_path_;
  std::thread::id main_thread_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<platform::Job> main_jobs_;
  bool ended_ = false;
  struct Timer {
    std::chrono::steady_clock::time_point due;
    platform::Job job;
  };
  std::map<platform::TimerId, Timer> timers_;  // main thread
  platform::TimerId next_timer_ = 1;
  platform::DocumentsWatcher* watcher_ = nullptr;  // main thread
  ThreadPool runtime_;
  ThreadPool blocking_;
};

}  // namespace veltro::shell
