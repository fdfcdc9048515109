// Feeds more than an hour of two-track 48 kHz audio, faster than real time, through the capture
// callbacks into buffers kept in a journal, with the chunk thread writing them out as it does while
// recording, and prints "bar record_rss_growth_mb_per_h": how much the resident memory grew per hour
// of audio after the first minutes.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture.h"
#include "audio/journal.h"
#include "audio/levels.h"

namespace {

using namespace veltro::audio;
using namespace std::chrono_literals;

constexpr std::size_t frames_per_delivery = 960;  // 20 ms at 48 kHz
constexpr std::size_t deliveries_per_minute = 3000;
constexpr std::size_t warm_up_minutes = 5;
constexpr std::size_t measured_minutes = 65;

double rss_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veltro-bench-record-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path state = pattern;
  auto journal = Journal::create(state / "journal", JournalManifest{48000, true, 48000, 1});
  if (!journal) {
    std::fprintf(stderr, "journal: %s\n", journal.error().c_str());
    return 1;
  }
  auto mic_buffer = std::make_shared<SampleBuffer>();
  auto meeting_buffer = std::make_shared<SampleBuffer>();
  auto rate = std::make_shared<SystemRate>(48000);
  mic_buffer->keep_on_disk(journal->sink(Track::mic));
  meeting_buffer->keep_on_disk(journal->sink(Track::meeting, [rate] { return rate->load(); }));
  const SharedFlag off = std::make_shared<std::atomic<bool>>(false);
  const MicTarget mic{mic_buffer, off, off, 1};
  const MeetingTarget meeting{meeting_buffer, rate, off};

  std::vector<std::int16_t> mic_delivery(frames_per_delivery);
  std::vector<float> meeting_delivery(2 * frames_per_delivery);
  for (std::size_t i = 0; i < frames_per_delivery; ++i) {
    mic_delivery[i] = static_cast<std::int16_t>((i * 97) % 4000);
    meeting_delivery[2 * i] = meeting_delivery[2 * i + 1] = static_cast<float>(i % 100) / 400.0f;
  }
  const veltro::platform::AudioBufferView view{meeting_delivery.data(), meeting_delivery.size() * sizeof(float), 2};
  const veltro::platform::AudioSampleBuffer system_delivery{
      veltro::platform::AudioFormatDescription{true, 48000, 32, true}, std::span(&view, 1)};

  double start_mb = 0;
  const auto began = std::chrono::steady_clock::now();
  for (std::size_t minute = 0; minute < warm_up_minutes + measured_minutes; ++minute) {
    if (minute == warm_up_minutes) start_mb = rss_mb();
    for (std::size_t i = 0; i < deliveries_per_minute; ++i) {
      on_mic_data(mic, std::span<const std::int16_t>(mic_delivery));
      on_system_audio(meeting, system_delivery);
      // About 150 times real time, which leaves the chunk thread a few chunks to write per look.
      if (i % 8 == 0) std::this_thread::sleep_for(1ms);
    }
    (void)rms_last_window(*mic_buffer);  // the level meter keeps reading while recording
  }
  const double end_mb = rss_mb();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double hours = static_cast<double>(measured_minutes) / 60.0;
  std::printf("  %zu minutes of audio in %.0f s: resident %.1f MB after %zu minutes, %.1f MB at the end\n",
              warm_up_minutes + measured_minutes, seconds, start_mb, warm_up_minutes, end_mb);
  std::printf("bar record_rss_growth_mb_per_h %.1f MB/h\n", (end_mb - start_mb) / hours);
  std::fflush(stdout);
  mic_buffer->take();
  meeting_buffer->take();
  (void)journal->remove();
  std::filesystem::remove_all(state);
  return 0;
}
