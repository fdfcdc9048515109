// Checking and decoding a 10 MB "body" argument (a JSON array of byte values) into bytes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "app/command_args.h"

namespace {

constexpr std::size_t body_bytes = 10'000'000;

std::string body_json() {
  std::mt19937 random(42);
  std::string json = R"({"url":"https://bucket.example/key","contentType":"audio/wav","body":[)";
  json.reserve(body_bytes * 4 + 64);
  for (std::size_t i = 0; i < body_bytes; ++i) {
    if (i) json += ',';
    json += std::to_string(random() % 256);
  }
  return json + "]}";
}

void body_decode(benchmark::State& state) {
  static const std::string json = body_json();
  for (auto _ : state) {
    state.PauseTiming();  // taking the request in is not part of decoding it
    veltro::app::CommandArgs args("upload_presigned_put", json);
    state.ResumeTiming();
    // As the registry does: the whole text checked first, then the key read.
    if (!args.check()) state.SkipWithError("check failed");
    auto bytes = args.bytes("body");
    if (!bytes || bytes->size() != body_bytes) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["mb_s"] =
      benchmark::Counter(static_cast<double>(body_bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(body_decode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
