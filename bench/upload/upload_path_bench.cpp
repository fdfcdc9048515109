// One upload_presigned_put_path through the real command table on a headless shell.
// Usage: veltro_bench_upload <url> <recording path>; prints "seconds <s>" and "peak_rss_mb <MB>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "app/command_table.h"
#include "fake_audio.h"
#include "fake_notifications.h"
#include "shell/headless_shell.h"

int main(int argc, char** argv) {
  using namespace veltro;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <url> <recording path>\n", argv[0]);
    return 2;
  }
  auto input = std::make_shared<fakes::FakeAudioInput>();
  auto screen = std::make_shared<fakes::FakeScreenCapture>();
  shell::HeadlessShell shell;
  audio::AppRecorder recorder{audio::AudioBackends{input, screen}};
  fakes::FakeUserNotifications notification_center;
  fakes::FakeLegacyNotifications legacy_notifications;
  notifications::Notifications notifications{shell, notification_center, legacy_notifications};
  fakes::FakeDeviceActivity device_activity;
  app::CommandTable table{app::CommandContext{shell, recorder, *input, notifications, device_activity}};

  std::string args = std::string(R"({"url":")") + argv[1] + R"(","filePath":")" + argv[2] +
                     R"(","contentType":"audio/wav"})";
  std::promise<app::Answer> answered;
  auto answer = answered.get_future();
  auto start = std::chrono::steady_clock::now();
  table.handle("upload_presigned_put_path", args, [&](app::Answer a) { answered.set_value(std::move(a)); });
  app::Answer result = answer.get();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!result) {
    std::fprintf(stderr, "upload failed: %s\n", result.error().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.4f\npeak_rss_mb %.1f\n", elapsed.count(), usage.ru_maxrss / 1024.0);
  return 0;
}
