#pragma once
// Environment variables and temporary directories for the length of a scope. Both are undone by the
// destructor, so a failed ASSERT's early return leaves neither a changed variable nor a directory behind.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltro::fakes {

// Sets or unsets (nullopt) one variable; the value it had before comes back when the object goes.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string_view> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    set(value);
  }
  ~ScopedEnv() { set(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(std::optional<std::string_view> value) {
    if (value) {
      ::setenv(name_.c_str(), std::string(*value).c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A fresh directory /tmp/<prefix>-XXXXXX, removed with everything in it when the object goes. Not under
// TMPDIR: tests point that at directories of their own, which may be gone by now. The path is empty when
// no directory could be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() { remove(); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Removes the directory now; whether it is gone.
  bool remove() const {
    if (path_.empty()) return true;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    return !std::filesystem::exists(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace veltro::fakes
