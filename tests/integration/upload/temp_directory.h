#pragma once
// Recording files in a private temporary directory (TMPDIR) for one test suite.
#include <filesystem>
#include <fstream>
#include <string_view>

#include "scoped_env.h"

namespace veltro::upload::testing {

// A fresh directory for one test suite. While it lives TMPDIR, and so the recording-path rule, points at
// its folder "recordings".
class SuiteDirectory {
 public:
  SuiteDirectory() { std::filesystem::create_directories(recordings()); }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path recordings() const { return path() / "recordings"; }

 private:
  fakes::TempDir dir_{"veltro-upload-test"};
  fakes::ScopedEnv tmpdir_{"TMPDIR", recordings().string()};
};

inline std::filesystem::path write_file(const std::filesystem::path& path, std::string_view content = "RIFFdata") {
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace veltro::upload::testing
