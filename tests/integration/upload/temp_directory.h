#pragma once
// The command table on a headless shell, with fakes for the audio and notification services it
// also borrows, and recording files in a private temporary directory (TMPDIR) for one test suite.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "fake_audio.h"
#include "fake_notifications.h"
#include "shell/headless_shell.h"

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

struct CommandHarness {
  // One answer, waited for whether the command is sync or async.
  app::Answer call(std::string_view name, const std::string& args) {
    auto promise = std::make_shared<std::promise<app::Answer>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(table.handle(name, args, [promise](app::Answer a) { promise->set_value(std::move(a)); }));
    return answer.get();
  }

  std::shared_ptr<fakes::FakeAudioInput> input = std::make_shared<fakes::FakeAudioInput>();
  std::shared_ptr<fakes::FakeScreenCapture> screen = std::make_shared<fakes::FakeScreenCapture>();
  shell::HeadlessShell shell;
  audio::AppRecorder recorder{audio::AudioBackends{input, screen}};
  fakes::FakeUserNotifications notification_center;
  fakes::FakeLegacyNotifications legacy_notifications;
  notifications::Notifications notifications{shell, notification_center, legacy_notifications};
  fakes::FakeDeviceActivity device_activity;
  app::CommandTable table{app::CommandContext{shell, recorder, *input, notifications, device_activity}};
};

}  // namespace veltro::upload::testing
