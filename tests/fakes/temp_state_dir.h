#pragma once
// Points XDG_STATE_HOME at a fresh temporary directory while it lives, so that the journals of test
// recordings never reach the user's own state directory.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/bundle_id.h"

namespace veltro::fakes {

class TempStateDir {
 public:
  TempStateDir() {
    // Not TMPDIR: tests point that at recording directories of their own, which may be gone by now.
    std::string pattern = "/tmp/veltro-state-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (const char* old = std::getenv("XDG_STATE_HOME")) previous_ = old;
    ::setenv("XDG_STATE_HOME", path_.c_str(), 1);
  }
  ~TempStateDir() {
    if (previous_.empty()) {
      ::unsetenv("XDG_STATE_HOME");
    } else {
      ::setenv("XDG_STATE_HOME", previous_.c_str(), 1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempStateDir(const TempStateDir&) = delete;
  TempStateDir& operator=(const TempStateDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The journal directories present now.
  std::vector<std::filesystem::path> journals() const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_ / bundle_id / "journal", error))
      found.push_back(entry.path());
    return found;
  }

 private:
  std::filesystem::path path_;
  std::string previous_;
};

}  // namespace veltro::fakes
