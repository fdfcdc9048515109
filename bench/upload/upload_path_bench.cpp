// One upload_presigned_put_path through the real command registry on a headless shell.
// Usage: veltro_bench_upload <url> <recording path>; prints "seconds <s>" and "peak_rss_mb <MB>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app_fixture.h"

int main(int argc, char** argv) {
  using namespace veltro;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <url> <recording path>\n", argv[0]);
    return 2;
  }
  fakes::AppFixture fixture;

  std::string args =
      std::string(R"({"url":")") + argv[1] + R"(","filePath":")" + argv[2] + R"(","contentType":"audio/wav"})";
  auto start = std::chrono::steady_clock::now();
  app::Answer result = fixture.call("upload_presigned_put_path", args);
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
