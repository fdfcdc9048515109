// Writing the recording file: name, place, permissions and exclusive creation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include "audio/mixdown.h"
#include "file_contents.h"
#include "file_size_limit.h"
#include "recordings/recording_file.h"
#include "scoped_env.h"
#include "wav_bytes.h"

namespace veltro::recordings {
namespace {

using audio::flat_bytes;
using audio::mix_down;
using audio::SampleStore;

namespace fs = std::filesystem;

// Member order matters here: dir_ is copied from temp_, and pieces_ holds views into bytes_, so
// each must be declared after what it is built from.
class RecordingFileTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes the test body be skipped. Without it, an empty dir_ would turn
  // the file names below into paths relative to the working directory.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  const fakes::TempDir temp_{"veltro-recording-files"};
  const fs::path dir_ = temp_.path();
  const std::vector<std::uint8_t> bytes_{'R', 'I', 'F', 'F', 1, 2, 3};
  // The same bytes in two pieces, as a WAV image hands them over.
  const std::array<std::span<const std::uint8_t>, 2> pieces_{std::span(bytes_).first(4), std::span(bytes_).subspan(4)};
};

TEST(RecordingFileName, NanosecondsWithoutLeadingZeros) {
  struct Case {
    EpochTime time;
    const char* name;
  };
  // The name is the whole time in nanoseconds as one decimal number. Seconds 1700000000 with 5 ns
  // pad to ...000000005, while 0 s with 42 ns is just 42. The last case has 29 digits, more than a
  // 64-bit integer can hold, so seconds and nanoseconds cannot simply be combined in one.
  for (const Case& c :
       {Case{{1'700'000'000, 5}, "veltro-recording-1700000000000000005.wav"},
        Case{{1, 0}, "veltro-recording-1000000000.wav"}, Case{{0, 42}, "veltro-recording-42.wav"},
        Case{{0, 0}, "veltro-recording-0.wav"},
        Case{{18'446'744'073'709'551'615u, 999'999'999}, "veltro-recording-18446744073709551615999999999.wav"}}) {
    EXPECT_EQ(recording_file_name(c.time), c.name);
    // Names that are produced must also be recognised, so the two functions have to change
    // together.
    EXPECT_TRUE(is_recording_file_name(c.name)) << c.name;
  }
}

TEST(RecordingFileName, RecognisesOnlyThePrefixDigitsAndSuffix) {
  // At least one digit is required, the match covers the whole name, and the suffix is
  // case-sensitive. Signs and spaces, which some number parsers accept, are refused.
  for (const char* name : {"veltro-recording-.wav", "veltro-recording-12.WAV", "veltro-recording-12.wav.bak",
                           "xveltro-recording-12.wav", "veltro-recording-1a2.wav", "veltro-recording--12.wav",
                           "veltro-recording-12", "veltro-recording-+12.wav", "veltro-recording- 12.wav", ""})
    EXPECT_FALSE(is_recording_file_name(name)) << name;
}

TEST_F(RecordingFileTest, WritesPrivateFileInTmpdir) {
  // write_recording_file takes no directory, so this variable is what steers its output into the
  // fixture's folder.
  const fakes::ScopedEnv tmpdir("TMPDIR", dir_.string());
  EXPECT_EQ(recording_directory(), dir_);
  SampleStore samples;
  for (const float sample : {0.5f, -0.25f, 1.0f}) samples.push_back(sample);
  auto wav = mix_down(std::move(samples), SampleStore{}, 48000, 0, false);
  ASSERT_TRUE(wav.has_value()) << wav.error();
  // The flattened image is the reference for both the reported size and the content on disk.
  const std::vector<std::uint8_t> bytes = flat_bytes(*wav);
  const auto file = write_recording_file(*wav);

  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->size, bytes.size());
  const fs::path path(file->path);
  EXPECT_EQ(path.parent_path(), dir_);
  // This call reads the real clock, so only the shape is checked. Nanoseconds since 1970 have 19
  // digits from 2001 until 2286.
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("veltro-recording-[1-9][0-9]{18}\\.wav"))) << path;
  EXPECT_EQ(fakes::file_contents(path), std::string(bytes.begin(), bytes.end()));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode. What remains must be read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(RecordingDirectory, FallsBackToTmpWhenUnsetOrEmpty) {
  fakes::ScopedEnv tmpdir("TMPDIR", "");
  EXPECT_EQ(recording_directory(), fs::path("/tmp"));
  // An empty value and a missing variable are different states of the environment, so both are
  // tried.
  tmpdir.set(std::nullopt);
  EXPECT_EQ(recording_directory(), fs::path("/tmp"));
}

// Something already sits at the first name: it is left alone and the next timestamp is used.
TEST_F(RecordingFileTest, NeverTouchesWhatExistsAtTheName) {
  const EpochTime first{1'700'000'000, 1};
  const EpochTime second{1'700'000'000, 2};
  const fs::path taken = dir_ / recording_file_name(first);
  const fs::path target = dir_ / "target";
  // The first round puts a regular file at the name, the second a symbolic link. A plain open for
  // writing would follow the link and overwrite its target, which is why the target's content is
  // checked as well.
  for (const bool as_link : {false, true}) {
    // In the second round the file from the first is still here, and create_symlink would fail on
    // it. In the first round there is nothing to remove, which fs::remove accepts without an
    // error.
    fs::remove(taken);
    std::ofstream(target) << "keep";
    if (as_link) {
      fs::create_symlink(target, taken);
    } else {
      std::ofstream(taken) << "keep";
    }
    int reads = 0;
    // The clock gives the taken time once and the free one afterwards. Two reads show that a
    // collision leads to a fresh time from the clock, not to a name made up from the old one.
    const auto file =
        write_recording_file_in(dir_, pieces_, [&]() -> Result<EpochTime> { return ++reads == 1 ? first : second; });
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(fs::path(file->path), dir_ / recording_file_name(second));
    EXPECT_EQ(fakes::file_contents(taken), "keep");
    EXPECT_EQ(fakes::file_contents(target), "keep");
    // If this file stayed, the next round would find both names taken, and the clock has no third
    // time to offer.
    fs::remove(file->path);
  }
}

TEST_F(RecordingFileTest, Failures) {
  const auto clock = []() -> Result<EpochTime> { return EpochTime{1'700'000'000, 0}; };
  struct Case {
    fs::path directory;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  // A single empty piece counts as no samples, so it is the total size that matters and not the
  // number of pieces. A missing directory is reported, not created.
  for (const Case& c :
       {Case{dir_, {}, "No samples captured"},
        Case{dir_ / "missing", bytes_, "Could not write recording file: No such file or directory (os error 2)"}}) {
    const std::array<std::span<const std::uint8_t>, 1> pieces{c.bytes};
    const auto file = write_recording_file_in(c.directory, pieces, clock);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), c.error);
  }
  // An error from the clock is passed on word for word, without the "Could not write recording
  // file" prefix that system errors get.
  const auto broken_clock = []() -> Result<EpochTime> { return fail("clock went backwards"); };
  EXPECT_EQ(write_recording_file_in(dir_, pieces_, broken_clock).error(), "clock went backwards");
  EXPECT_TRUE(fs::is_empty(dir_));
}

// A write that fails part-way (the file size limit lets the first bytes through, then refuses)
// leaves no partial file behind.
TEST_F(RecordingFileTest, FailedWriteRemovesThePartialFile) {
  // The limit lives only inside this lambda, so it is over before the assertions run. Of the 7
  // bytes in pieces_ the first 4 fit, and the remaining 3 cause the error.
  const auto file = [&] {
    const fakes::FileSizeLimit limit(4);
    return write_recording_file_in(dir_, pieces_, [] { return Result<EpochTime>(EpochTime{1, 1}); });
  }();
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), "Could not write recording file: File too large (os error 27)");
  EXPECT_TRUE(fs::is_empty(dir_));
}

// More pieces than one write call takes, some of them empty: the file holds them all, in order.
TEST_F(RecordingFileTest, WritesManyPiecesInOrder) {
  std::vector<std::vector<std::uint8_t>> storage;
  std::string expected;
  // Lengths run from 0 to 6, so every seventh piece is empty, and the 300 pieces add up to 897
  // bytes. The letter changes from piece to piece, so a lost or swapped piece shows in the
  // content.
  for (int i = 0; i < 300; ++i) {
    storage.emplace_back(static_cast<std::size_t>(i % 7), static_cast<std::uint8_t>('a' + i % 26));
    expected.append(storage.back().begin(), storage.back().end());
  }
  // The spans only point into storage, which must stay unchanged until the file is written.
  const std::vector<std::span<const std::uint8_t>> pieces(storage.begin(), storage.end());
  const auto file = write_recording_file_in(dir_, pieces, [] { return Result<EpochTime>(EpochTime{2, 2}); });
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->size, expected.size());
  EXPECT_EQ(fakes::file_contents(file->path), expected);
}

}  // namespace
}  // namespace veltro::recordings
