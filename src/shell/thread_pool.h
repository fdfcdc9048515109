#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell.h"

namespace veltro::shell {

// A fixed set of worker threads running jobs in submission order. Destruction finishes the running
// jobs and destroys the queued ones unrun.
class ThreadPool {
 public:
  explicit ThreadPool(std::size_t workers);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Any thread.
  void submit(platform::Job job);

 private:
  void work();

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<platform::Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace veltro::shell
