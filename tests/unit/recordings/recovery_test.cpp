// Recordings interrupted by a crash: journals left behind become recording files at the next start.
#include "recordings/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "audio/mixdown.h"
#include "file_contents.h"
#include "journal_recording.h"
#include "temp_state_dir.h"
#include "wav_bytes.h"

namespace veltro::recordings {
namespace {

namespace fs = std::filesystem;
using audio::Journal;
using audio::JournalManifest;
using audio::manifest_text;
using audio::mix_down;
using audio::mode_of;
using audio::store_of;
using audio::wave;

// Lengths given as a multiple of this plus a few samples make the data cross chunk borders and end
// in a partly filled chunk.
constexpr std::size_t chunk = audio::SampleStore::chunk_samples;

class RecoveryTest : public audio::JournalFiles {
 protected:
  // Returns the journal's own folder, so a test can damage, rename or look for it afterwards.
  fs::path interrupted(const std::vector<float>& mic, const std::vector<float>& meeting, std::uint32_t meeting_rate) {
    return audio::interrupted_journal(root(), mic, meeting, meeting_rate);
  }
};

TEST_F(RecoveryTest, RecoveryWritesWhatStopWouldHaveAndKeepsEveryWholeSampleOfATornTail) {
  // The two tracks differ in length and in rate, so a recovery that mixed them up or ignored the
  // rate would not match the expected bytes.
  const std::vector<float> mic = wave(3 * chunk + 7, 0.01f);
  const std::vector<float> meeting = wave(2 * chunk + 3, 0.02f);
  const fs::path dir = interrupted(mic, meeting, 44100);
  // Three bytes are less than one 4-byte float. They must be dropped while the samples before them
  // stay, so the expected result below is built from mic unchanged.
  std::ofstream(dir / "mic.f32", std::ios::app | std::ios::binary) << "\x01\x02\x03";  // a torn last write

  testing::internal::CaptureStderr();
  const auto files = recover_journals(root(), out());
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].path, std::regex(".*/veltro-recording-[1-9][0-9]*\\.wav"))) << files[0].path;
  EXPECT_EQ(fs::path(files[0].path).parent_path(), out());
  EXPECT_EQ(mode_of(files[0].path), 0600u);
  EXPECT_EQ(log, "[veltro-audio] recovered an interrupted recording: " + files[0].path + "\n");
  // The reference comes from mixing the same samples directly from memory, and the recovered file
  // must equal it byte for byte.
  const auto wav = mix_down(store_of(mic), store_of(meeting), 48000, 44100, true);
  EXPECT_EQ(fakes::file_bytes(files[0].path), flat_bytes(*wav));
  EXPECT_EQ(files[0].size, wav->size());
  // The journal goes once its recording is written; if it stayed, the next start would recover it
  // a second time.
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(RecoveryTest, LockedJournalsAreLeftAloneAndOthersComeBackOldestFirst) {
  // This journal stays open until the test ends, which is what marks it as still in use while
  // recovery runs.
  auto live = Journal::create(root(), JournalManifest{48000, false, 48000, 5});
  ASSERT_TRUE(live);
  const fs::path newer = interrupted(wave(100, 0.1f), {}, 48000);
  fs::rename(newer, root() / "9");  // started later than the one below
  const fs::path older = interrupted(wave(200, 0.1f), {}, 48000);
  // The manifest is replaced whole so that its start value agrees with the new folder name, 9.
  std::ofstream(root() / "9" / "manifest", std::ios::trunc) << manifest_text(JournalManifest{48000, true, 48000, 9});

  testing::internal::CaptureStderr();
  const auto files = recover_journals(root(), out());
  // The text is not needed, but this call is what ends the capture.
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(files.size(), 2u);
  // The sizes tell which recording is which: a 44-byte WAV header plus 2 bytes a sample gives 444
  // for the older journal of 200 samples and 244 for the newer one of 100.
  EXPECT_EQ(files[0].size, 44u + 400u);
  EXPECT_EQ(files[1].size, 44u + 200u);
  EXPECT_TRUE(fs::exists(live->dir() / "manifest"));
  EXPECT_FALSE(fs::exists(older));
}

TEST_F(RecoveryTest, JournalsThatCannotBeRecoveredAreKeptAndLogged) {
  ASSERT_TRUE(fs::create_directories(root() / "broken"));
  // The manifest is there but cannot be used, so the folder must survive with its content and be
  // named in the log.
  std::ofstream(root() / "broken" / "manifest") << "format 9\n";
  const fs::path empty = interrupted({}, {}, 48000);

  testing::internal::CaptureStderr();
  const auto files = recover_journals(root(), out());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(fs::exists(root() / "broken" / "manifest"));
  EXPECT_NE(log.find("[veltro-audio] recording journal kept"), std::string::npos) << log;
  EXPECT_NE(log.find("broken"), std::string::npos) << log;
  // One that holds no samples had nothing to lose.
  EXPECT_FALSE(fs::exists(empty));
}

}  // namespace
}  // namespace veltro::recordings
