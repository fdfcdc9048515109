#pragma once
// While it lives, files this process writes stop at `bytes`: a write past the limit fails part-way
// with "File too large", as on a full disk, instead of raising SIGXFSZ.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace veltro::fakes {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previous_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    saved_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
    rlimit small = previous_;
    small.rlim_cur = bytes;
    EXPECT_TRUE(saved_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0);
  }
  ~FileSizeLimit() {
    if (saved_) ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*previous_handler_)(int);
  rlimit previous_{};
  bool saved_ = false;
};

}  // namespace veltro::fakes
