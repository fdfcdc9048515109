#pragma once
// A headless shell whose executable path the test chooses, to play bundle and unbundled launches.
#include <filesystem>

#include "shell/headless_shell.h"

namespace veltro::notifications {

class TestShell final : public platform::Shell {
 public:
  explicit TestShell(std::filesystem::path executable) : executable_(std::move(executable)) {}

  Status run_on_main_thread(platform::Job job) override { return inner_.run_on_main_thread(std::move(job)); }
  void spawn_task(platform::Job task) override { inner_.spawn_task(std::move(task)); }
  void spawn_blocking(platform::Job work) override { inner_.spawn_blocking(std::move(work)); }
  std::shared_ptr<platform::Window> window(std::string_view label) override { return inner_.window(label); }
  Result<std::filesystem::path> executable_path() override {
    if (executable_.empty()) return fail("no executable path");
    return executable_;
  }

  shell::HeadlessShell& inner() { return inner_; }

 private:
  std::filesystem::path executable_;
  shell::HeadlessShell inner_;
};

inline const std::filesystem::path bundled_executable = "/Applications/Veltro.app/Contents/MacOS/veltro";
inline const std::filesystem::path unbundled_executable = "/home/dev/veltro/build/veltro";

}  // namespace veltro::notifications
