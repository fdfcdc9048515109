#pragma once
// Recording files in a private temporary directory (TMPDIR) for one test suite.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string_view>

namespace veltro::upload::testing {

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TempDirectory {
 public:
  TempDirectory() {
    char pattern[] = "/tmp/veltro-upload-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path write_file(const std::filesystem::path& path, std::string_view content = "RIFFdata") {
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Points TMPDIR, and so the recording-path rule, at `directory` (made if missing).
inline void use_recordings_directory(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  ::setenv("TMPDIR", directory.c_str(), 1);
}

}  // namespace veltro::upload::testing
