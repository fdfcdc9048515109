// The recording journal on disk: its layout, writing it while recording, and its end once the file is
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/journal.h"
#include "audio/journal_mix.h"
#include "audio/mixdown.h"
#include "base/bundle_id.h"
#include "file_contents.h"
#include "file_size_limit.h"
#include "journal_recording.h"
#include "recordings/recording_file.h"
#include "scoped_env.h"
#include "temp_state_dir.h"
#include "wav_bytes.h"

namespace veltro::audio {
namespace {

namespace fs = std::filesystem;
using recordings::system_clock_time;
using recordings::write_recording_file_in;

// Track sizes below are given in chunks because a chunk is the unit that the store releases from
// memory.
constexpr std::size_t chunk = SampleStore::chunk_samples;

using JournalTest = JournalFiles;

TEST(JournalRoot, StateHomeElseHomeElseNone) {
  const fakes::TempStateDir state;
  EXPECT_EQ(journal_root(), fs::path(state.path()) / bundle_id / "journal");
  // A relative XDG_STATE_HOME counts as unset, so the root falls back to .local/state under HOME
  // instead of depending on the working directory.
  fakes::ScopedEnv home("HOME", "/home/someone");
  fakes::ScopedEnv state_home("XDG_STATE_HOME", "relative/path");
  EXPECT_EQ(journal_root(), fs::path("/home/someone/.local/state") / bundle_id / "journal");
  // With neither variable set there is no root at all, rather than a guessed one.
  state_home.set(std::nullopt);
  home.set(std::nullopt);
  EXPECT_FALSE(journal_root());
}

TEST(Manifest, RoundTripsAndRejectsWhatItCannotTrust) {
  // The two rates differ so that swapped fields would show, and the start time is too large and
  // too fine for a double, so a detour through floating point would change it.
  const JournalManifest manifest{44100, true, 32000, 1'700'000'000'123'456'789};
  const auto parsed = parse_manifest(manifest_text(manifest));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->mic_rate, 44100u);
  EXPECT_TRUE(parsed->has_meeting);
  EXPECT_EQ(parsed->meeting_rate, 32000u);
  EXPECT_EQ(parsed->started_ns, manifest.started_ns);
  // The rejected texts are an empty file, another format number, a zero rate, a missing mic_rate,
  // a meeting flag other than 0 or 1, a last line without its newline, and a rate that is no
  // number. The newline matters because a number cut short still reads as a number.
  for (const char* text :
       {"", "format 2\nmic_rate 48000\nmeeting 0\nstarted_ns 1\n", "format 1\nmic_rate 0\nmeeting 0\nstarted_ns 1\n",
        "format 1\nmeeting 0\nstarted_ns 1\n", "format 1\nmic_rate 48000\nmeeting 2\nstarted_ns 1\n",
        "format 1\nmic_rate 48000\nmeeting 0\nstarted_ns 1", "format 1\nmic_rate x\n"}) {
    EXPECT_FALSE(parse_manifest(text)) << text;
  }
}

TEST_F(JournalTest, PrivateDirectoriesAndFilesWithTheManifestFirst) {
  // The start time names the directory, so 42 gives "42" here, and the twin below gets "42-1".
  auto journal = Journal::create(root(), JournalManifest{48000, true, 48000, 42});
  ASSERT_TRUE(journal) << journal.error();
  EXPECT_EQ(journal->dir(), root() / "42");
  EXPECT_EQ(mode_of(root()), 0700u);
  EXPECT_EQ(mode_of(journal->dir()), 0700u);
  for (const char* name : {"manifest", "mic.f32", "meeting.f32"}) EXPECT_EQ(mode_of(journal->dir() / name), 0600u);
  EXPECT_EQ(fakes::file_contents(journal->dir() / "manifest"), manifest_text(JournalManifest{48000, true, 48000, 42}));
  // A second recording in the same nanosecond gets a directory of its own.
  auto twin = Journal::create(root(), JournalManifest{48000, false, 48000, 42});
  ASSERT_TRUE(twin) << twin.error();
  EXPECT_EQ(twin->dir(), root() / "42-1");
  // The manifest's meeting flag decides whether a meeting track file is created.
  EXPECT_FALSE(fs::exists(twin->dir() / "meeting.f32"));
}

TEST_F(JournalTest, UnwritableStateDirectoryIsReported) {
  // A regular file stands where a parent directory is needed, so creation fails whatever
  // permissions the test runs with.
  std::ofstream(state.path() / "file") << "x";
  const auto journal = Journal::create(state.path() / "file" / "journal", JournalManifest{48000, false, 48000, 1});
  ASSERT_FALSE(journal);
  EXPECT_NE(journal.error().find("Not a directory"), std::string::npos) << journal.error();
}

TEST_F(JournalTest, TracksHoldTheSamplesAsLittleEndianFloatsAndWrittenChunksLeaveMemory) {
  auto journal = Journal::create(root(), JournalManifest{48000, false, 48000, 1});
  ASSERT_TRUE(journal);
  SampleBuffer buffer;
  buffer.keep_on_disk(journal->sink(Track::mic));
  // The 11 extra samples leave the last chunk partly filled, so the file's length shows that a
  // partial chunk is written out too.
  const std::vector<float> samples = wave(5 * chunk + 11, 0.01f);
  const SampleStore store = record_track(buffer, samples);
  const auto bytes = fakes::file_bytes(journal->dir() / "mic.f32");
  ASSERT_EQ(bytes.size(), samples.size() * 4);
  // Comparing raw memory with the file works as a check of the byte order on a little-endian host.
  EXPECT_EQ(std::memcmp(bytes.data(), samples.data(), bytes.size()), 0);
  // Only the chunks holding the level meter's window stay.
  EXPECT_EQ(chunks_in_memory(store), 2u);
  // The store has chunks 0 to 5, with 11 samples in the last. The window reaches back from there
  // into chunk 4, so 4 and 5 stay and 3 is already gone.
  EXPECT_FALSE(store.holds(3));
  EXPECT_TRUE(store.holds(4));
}

TEST_F(JournalTest, AFailedWriteKeepsTheRestInMemoryAndLosesNothing) {
  auto journal = Journal::create(root(), JournalManifest{48000, true, 48000, 1});
  ASSERT_TRUE(journal);
  const std::vector<float> mic = wave(4 * chunk + 5, 0.01f);
  const std::vector<float> meeting = wave(4 * chunk, 0.02f);
  SampleBuffer mic_buffer;
  SampleBuffer meeting_buffer;
  // The sink gives out 100 samples into the second chunk, so that chunk is only partly on disk and
  // has to stay in memory whole.
  mic_buffer.keep_on_disk(std::make_unique<FailingAfter>(journal->sink(Track::mic), chunk + 100));
  meeting_buffer.keep_on_disk(journal->sink(Track::meeting));
  SampleStore mic_store = record_track(mic_buffer, mic);
  SampleStore meeting_store = record_track(meeting_buffer, meeting);
  EXPECT_GE(chunks_in_memory(mic_store), 4u);  // all but the first chunk, which may have been on disk before
  // The mix now has to join microphone samples from the file with those still in memory; a gap or
  // an overlap at the seam would change the bytes compared below.
  auto mix = JournalMix::open(std::move(*journal), std::move(mic_store), std::move(meeting_store), 48000);
  ASSERT_TRUE(mix) << mix.error();
  const auto wav = mix_down(store_of(mic), store_of(meeting), 48000, 48000, true);
  EXPECT_EQ(flat_bytes(*mix), flat_bytes(*wav));
}

// A write that fails, before its first byte or part-way, keeps the journal; writing the recovered
// journal removes it.
TEST_F(JournalTest, TheJournalGoesOnlyOnceTheFileIsWritten) {
  for (const bool part_way : {false, true}) {
    SCOPED_TRACE(part_way ? "fails part-way" : "cannot be created");
    auto journal = Journal::create(root(), JournalManifest{48000, false, 48000, 1});
    ASSERT_TRUE(journal);
    // The path is copied now because the journal is moved into the mix below.
    const fs::path dir = journal->dir();
    {
      // The inner scope ends the buffer and the mix before the directory is claimed again, so
      // recovery has only the files to work from.
      SampleBuffer buffer;
      buffer.keep_on_disk(journal->sink(Track::mic));
      auto mix = JournalMix::open(std::move(*journal), record_track(buffer, wave(3 * chunk, 0.01f)), SampleStore{}, 0);
      ASSERT_TRUE(mix);
      if (part_way) {
        // The limit is in bytes, and three chunks of 16-bit samples need six bytes for each one it
        // allows, so the write starts and then fails.
        const fakes::FileSizeLimit limit(chunk);  // the header and some of the samples
        EXPECT_FALSE(write_recording_file_in(out(), *mix, system_clock_time));
      } else {
        // The target directory does not exist, so the file cannot even be created.
        EXPECT_FALSE(write_recording_file_in(out() / "missing", *mix, system_clock_time));
      }
    }
    EXPECT_TRUE(fs::exists(dir / "mic.f32"));
    // Each delivery was written out while recording, so the files hold the full three chunks.
    auto again = JournalMix::recover(*Journal::claim(dir).value());
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(write_recording_file_in(out(), *again, system_clock_time));
    EXPECT_FALSE(fs::exists(dir));
  }
}

}  // namespace
}  // namespace veltro::audio
