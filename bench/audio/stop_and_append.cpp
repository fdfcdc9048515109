// Times Stop's work (take both buffers, read the journal back, resample, mix, encode) for one hour of
// recording against one memcpy of the same input bytes, with the journal in the page cache; then the
// same with the journal evicted from the cache, as information. Measures the memory that Stop
// allocates, and finds the slowest single append of a 20 ms stereo delivery into a long recording
// kept on disk. Prints one "bar <name> <value> <unit>" line per figure. Times are the thread's own CPU
// time, so that other processes on a shared machine do not distort them; page faults are part of it.
// The cold figure is wall time, since it waits for the disk.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <filesystem>

#include "audio/capture.h"
#include "audio/journal.h"
#include "audio/journal_mix.h"
#include "audio/mixdown.h"

namespace {

// Bytes currently allocated through operator new, and the highest value since the last reset.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted_alloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return nullptr;
  const std::size_t now = live_bytes += malloc_usable_size(p);
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

// Kept out of line: inlined into the replaced operator delete, g++ takes the free() of memory from
// the replaced operator new for a mismatch, though both sides are malloc's here.
[[gnu::noinline]] void counted_free(void* p) {
  if (p == nullptr) return;
  live_bytes -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = counted_alloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

using namespace veltro::audio;
constexpr std::size_t seconds_per_hour = 3600;
constexpr int repetitions = 2;

double thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double seconds_since(double start_us) { return (thread_cpu_us() - start_us) / 1e6; }

long page_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Appends `count` samples of a quiet, changing signal.
void fill(SampleBuffer& buffer, std::size_t count) {
  buffer.with_lock([&](SampleStore& store) {
    float value = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
      value = value > 0.5f ? -0.5f : value + 0.0001f;
      store.push_back(value);
    }
  });
}

void put_back(SampleBuffer& buffer, SampleStore&& store) {
  buffer.with_lock([&](SampleStore& inside) { inside = std::move(store); });
}

// One copy of both buffers' samples, timed into memory that is already mapped: the copy's own speed.
// The first copy, into fresh memory as copying the buffers at Stop would need, is printed beside it;
// on a machine where each new page costs a fault it is many times slower and would flatter Stop.
double memcpy_seconds(SampleBuffer& mic, SampleBuffer& meeting) {
  SampleStore first = mic.take();
  SampleStore second = meeting.take();
  const std::size_t bytes = (first.size() + second.size()) * sizeof(float);
  char* target = nullptr;
  const auto copy_all = [&] {
    char* at = target;
    for (const SampleStore* store : {&first, &second}) {
      store->for_each_span([&](std::span<const float> span) {
        std::memcpy(at, span.data(), span.size_bytes());
        at += span.size_bytes();
      });
    }
  };
  const double start = thread_cpu_us();
  target = static_cast<char*>(std::malloc(bytes));
  copy_all();
  const double fresh = seconds_since(start);
  const double again_start = thread_cpu_us();
  copy_all();
  const double again = seconds_since(again_start);
  std::printf("  memcpy %.0f MB: %.3f s into new memory, %.3f s into mapped memory (check %d)\n", bytes / 1e6, fresh,
              again, target[bytes / 2]);
  std::free(target);
  put_back(mic, std::move(first));
  put_back(meeting, std::move(second));
  return again;
}

struct StopFigures {
  double seconds = 1e9;
  double cold_seconds = 1e9;
  double extra_mb = 0;
};

double wall_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A private state directory for the journals, removed at the end.
struct TempJournals {
  TempJournals() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltro-bench-journal-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::exit(1);
    root = std::filesystem::path(pattern) / "journal";
  }
  ~TempJournals() { std::filesystem::remove_all(root.parent_path()); }
  std::filesystem::path root;
};

// Appends `count` samples of a quiet, changing signal ten seconds at a time, writing them out as the
// chunk thread does.
void fill_on_disk(SampleBuffer& buffer, std::size_t count) {
  for (std::size_t done = 0; done < count; done += 480'000) {
    fill(buffer, std::min<std::size_t>(480'000, count - done));
    buffer.write_out();
  }
}

// Every byte of the file, read and dropped, as the file writer would take them.
std::size_t drain(FileSource& source) {
  std::size_t bytes = 0;
  for (auto pieces = source.next(); pieces && !pieces->empty(); pieces = source.next())
    for (const auto piece : *pieces) bytes += piece.size();
  return bytes;
}

// The journal's files dropped from the page cache, so that reading them waits for the disk.
void evict(const std::filesystem::path& dir) {
  for (const char* name : {"mic.f32", "meeting.f32"}) {
    const int fd = open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

// Stop's work as the host thread and the file writer do it, repeated: the recording goes to a journal
// while it is captured, and Stop mixes from it. Then, with the journal evicted from the cache, the
// same bytes again from the files alone.
StopFigures time_stop(std::size_t mic_samples, std::size_t meeting_samples, std::uint32_t mic_rate) {
  StopFigures figures;
  for (int r = 0; r < repetitions; ++r) {
    const TempJournals journals;
    auto journal = Journal::create(journals.root, JournalManifest{mic_rate, true, 48000, 1});
    if (!journal) {
      std::fprintf(stderr, "journal: %s\n", journal.error().c_str());
      std::exit(1);
    }
    const std::filesystem::path dir = journal->dir();
    {
      SampleBuffer mic;
      SampleBuffer meeting;
      mic.keep_on_disk(journal->sink(Track::mic));
      meeting.keep_on_disk(journal->sink(Track::meeting));
      fill_on_disk(mic, mic_samples);
      fill_on_disk(meeting, meeting_samples);
      const std::size_t before = live_bytes.load();
      peak_bytes.store(before);
      const double start = thread_cpu_us();
      auto mix = JournalMix::open(std::move(*journal), mic.take(), meeting.take(), 48000);
      const std::size_t bytes = mix ? drain(*mix) : 0;
      const double took = seconds_since(start);
      if (!mix) {
        std::fprintf(stderr, "stop failed: %s\n", mix.error().c_str());
        std::exit(1);
      }
      figures.seconds = std::min(figures.seconds, took);
      figures.extra_mb = std::max(figures.extra_mb, static_cast<double>(peak_bytes.load() - before) / 1e6);
      std::printf("  stop at %u Hz: %.3f s, file %.0f MB\n", mic_rate, took, static_cast<double>(bytes) / 1e6);
    }
    evict(dir);
    auto claimed = Journal::claim(dir);
    const double start = wall_seconds();
    auto mix = claimed && *claimed ? JournalMix::recover(std::move(**claimed)) : veltro::fail("no journal");
    const std::size_t bytes = mix ? drain(*mix) : 0;
    const double took = wall_seconds() - start;
    figures.cold_seconds = std::min(figures.cold_seconds, took);
    std::printf("  stop at %u Hz from the disk: %.3f s wall, file %.0f MB\n", mic_rate, took,
                static_cast<double>(bytes) / 1e6);
  }
  return figures;
}

struct AppendFigures {
  double worst_us = 0;
  double worst_without_fault_us = 0;
  double worst_new_chunk_us = 0;
  double median_us = 0;
  double worst_bare_us = 0;
  int with_faults = 0;
};

// The append's arithmetic alone: the frames averaged into a local array, with no lock and no store.
// Its worst over a round is this machine's own noise floor for work of that size.
double bare_conversion_us(std::span<const float> delivery, std::span<float> out) {
  const double start = thread_cpu_us();
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (0.0f + delivery[2 * i] + delivery[2 * i + 1]) / 2.0f;
  const double took = thread_cpu_us() - start;
  volatile float sink = out[out.size() / 2];
  (void)sink;
  return took;
}

// One round: the slowest of many 20 ms stereo float deliveries (960 frames at 48 kHz) appended
// through the microphone callback; together they cross a few dozen chunk boundaries. Real
// deliveries come 20 ms apart; these come every half millisecond, forty times faster, which still
// leaves the chunk thread the time to prepare chunks that it has in real use. Appends that touched
// a new page are counted apart, since the cost of a page fault depends on the machine. Each append
// is followed by the same arithmetic without the buffer, for comparison.
AppendFigures append_round(const std::shared_ptr<SampleBuffer>& buffer) {
  const std::vector<float> delivery(2 * 960, 0.25f);
  std::vector<float> bare(960);
  const MicTarget target{buffer, std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
                         2};
  const auto chunks = [&] { return buffer->with_lock([](const SampleStore& s) { return s.chunk_count(); }); };
  AppendFigures figures;
  std::vector<double> times;
  for (int i = 0; i < 2000; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    const std::size_t chunks_before = chunks();
    const long faults = page_faults();
    const double start = thread_cpu_us();
    on_mic_data(target, std::span<const float>(delivery));
    const double took = thread_cpu_us() - start;
    times.push_back(took);
    figures.worst_us = std::max(figures.worst_us, took);
    if (chunks() != chunks_before) figures.worst_new_chunk_us = std::max(figures.worst_new_chunk_us, took);
    if (page_faults() == faults) {
      figures.worst_without_fault_us = std::max(figures.worst_without_fault_us, took);
    } else {
      ++figures.with_faults;
    }
    figures.worst_bare_us = std::max(figures.worst_bare_us, bare_conversion_us(delivery, bare));
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  figures.median_us = times[times.size() / 2];
  std::printf(
      "  append: worst %.1f us, median %.1f us, worst taking a new chunk %.1f us, worst without a page fault %.1f us, "
      "%d of %zu touched new pages; the arithmetic alone: worst %.1f us\n",
      figures.worst_us, figures.median_us, figures.worst_new_chunk_us, figures.worst_without_fault_us,
      figures.with_faults, times.size(), figures.worst_bare_us);
  return figures;
}

// The slowest append, as five rounds agree on it: a shared virtual machine now and then stops a
// thread for milliseconds in the middle of anything, which one round's maximum would report.
double worst_append_us(const std::shared_ptr<SampleBuffer>& buffer) {
  double worst = 1e18;
  for (int round = 0; round < 5; ++round) worst = std::min(worst, append_round(buffer).worst_us);
  return worst;
}

}  // namespace

int main() {
  const std::size_t hour_48k = 48000 * seconds_per_hour;
  const std::size_t hour_44k = 44100 * seconds_per_hour;
  double copy_same = 0;
  double copy_resample = 0;
  {
    SampleBuffer mic;
    SampleBuffer meeting;
    SampleBuffer mic_44k;
    fill(mic, hour_48k);
    fill(meeting, hour_48k);
    fill(mic_44k, hour_44k);
    copy_same = memcpy_seconds(mic, meeting);
    copy_resample = memcpy_seconds(mic_44k, meeting);
  }
  const StopFigures same = time_stop(hour_48k, hour_48k, 48000);
  const StopFigures resample = time_stop(hour_44k, hour_48k, 44100);

  // A recording kept on disk: meanwhile the chunk thread writes the samples out (here to a file that
  // keeps nothing) and gives their chunks back.
  auto mic = std::make_shared<SampleBuffer>();
  mic->keep_on_disk(std::make_unique<TrackFile>(veltro::UniqueFd(open("/dev/null", O_WRONLY | O_CLOEXEC)), "null"));
  fill_on_disk(*mic, hour_48k);
  const double one_hour_us = worst_append_us(mic);
  fill_on_disk(*mic, 4 * hour_48k - mic->with_lock([](const SampleStore& s) { return s.size(); }));
  const double four_hours_us = worst_append_us(mic);

  std::printf("bar stop_1h_ratio %.2f x\n", same.seconds / copy_same);
  std::printf("bar stop_1h_resample_ratio %.2f x\n", resample.seconds / copy_resample);
  std::printf("bar stop_1h_cold_s %.2f s\n", same.cold_seconds);
  std::printf("bar stop_1h_peak_extra_mb %.0f MB\n", std::max(same.extra_mb, resample.extra_mb));
  std::printf("bar append_worst_us_1h %.1f us\n", one_hour_us);
  std::printf("bar append_worst_us_4h %.1f us\n", four_hours_us);
  return 0;
}
