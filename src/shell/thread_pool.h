#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell.h"

namespace veltro::shell {

// Worker threads running jobs in submission order. A job never waits behind running ones: when no
// worker is idle, another is started, so that jobs which block for long (an upload to a stalled
// server) cannot starve the rest. Destruction finishes the running jobs and destroys the queued
// ones unrun.
class ThreadPool {
 public:
  // Starts `workers` threads at once; more come when needed and stay.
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
  std::size_t idle_ = 0;  // workers waiting for a job
  std::vector<std::thread> workers_;
};

}  // namespace veltro::shell
