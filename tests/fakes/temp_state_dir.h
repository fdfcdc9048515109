#pragma once
// Points XDG_STATE_HOME at a fresh temporary directory while it lives, so that the journals of test
// recordings never reach the user's own state directory.
#include <filesystem>
#include <vector>

#include "base/bundle_id.h"
#include "scoped_env.h"

namespace veltro::fakes {

class TempStateDir {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }

  // The journal directories present now.
  std::vector<std::filesystem::path> journals() const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path() / bundle_id / "journal", error))
      found.push_back(entry.path());
    return found;
  }

 private:
  TempDir dir_{"veltro-state"};
  ScopedEnv state_home_{"XDG_STATE_HOME", dir_.path().string()};
};

}  // namespace veltro::fakes
