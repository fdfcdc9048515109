#pragma once
// Recording into a journal the way a session does: samples appended in deliveries, the chunk
// thread's write-out between them, and the tracks taken at Stop; and journals left behind by a
// process that was killed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "audio/journal.h"
#include "audio/sample_buffer.h"
#include "temp_state_dir.h"

namespace veltro::audio {

// A sink that passes on the first `limit` samples and then fails, as a full disk would.
class FailingAfter final : public TrackSink {
 public:
  FailingAfter(std::unique_ptr<TrackSink> inner, std::size_t limit) : inner_(std::move(inner)), left_(limit) {}
  std::size_t write(std::span<const float> samples) override {
    const std::size_t passed = inner_->write(samples.first(std::min(left_, samples.size())));
    left_ -= passed;
    return passed;
  }

 private:
  std::unique_ptr<TrackSink> inner_;
  std::size_t left_;
};

// Appends `samples` in deliveries of `step`, writing out after each, and takes the store at Stop.
inline SampleStore record_track(SampleBuffer& buffer, const std::vector<float>& samples, std::size_t step = 9000) {
  for (std::size_t at = 0; at < samples.size(); at += step) {
    buffer.with_lock(
        [&](SampleStore& store) { store.append(std::span(samples).subspan(at, std::min(step, samples.size() - at))); });
    buffer.write_out();
  }
  return buffer.take();
}

// How many chunks of the store are in memory.
inline std::size_t chunks_in_memory(const SampleStore& store) {
  std::size_t held = 0;
  for (std::size_t c = 0; c < store.chunk_count(); ++c) held += store.holds(c) ? 1 : 0;
  return held;
}

// A test's own state directory: journals under root(), recording files written to out().
class JournalFiles : public testing::Test {
 protected:
  std::filesystem::path root() const { return state.path() / "journal"; }
  std::filesystem::path out() const { return state.path(); }

  fakes::TempStateDir state;
};

// The permission bits of what is at `path`, links not followed.
inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// A sine of `count` samples, its phase advancing `step` radians a sample.
inline std::vector<float> wave(std::size_t count, float step) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = 0.8f * std::sin(step * static_cast<float>(i));
  return out;
}

inline SampleStore store_of(const std::vector<float>& samples) {
  SampleStore store;
  store.append(samples);
  return store;
}

// A journal under `root` with both tracks recorded through the buffers, left behind unlocked as by a
// process that was killed; its directory.
inline std::filesystem::path interrupted_journal(const std::filesystem::path& root, const std::vector<float>& mic,
                                                 const std::vector<float>& meeting, std::uint32_t meeting_rate) {
  auto journal = Journal::create(root, JournalManifest{48000, true, 48000, 7});
  EXPECT_TRUE(journal) << journal.error();
  if (!journal) return {};
  SampleBuffer mic_buffer;
  SampleBuffer meeting_buffer;
  mic_buffer.keep_on_disk(journal->sink(Track::mic));
  meeting_buffer.keep_on_disk(journal->sink(Track::meeting, [meeting_rate] { return meeting_rate; }));
  record_track(mic_buffer, mic);
  record_track(meeting_buffer, meeting);
  return journal->dir();
}

}  // namespace veltro::audio
