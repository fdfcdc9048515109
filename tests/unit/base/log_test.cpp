// The log's copy in a file: what reaches it, its mode, its rotation at a fixed size and reading it back.
#include "base/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/bundle_id.h"
#include "file_contents.h"
#include "scoped_env.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Each test gets its own temporary folder. The folders between it and the log do not exist at
// first, so opening the copy has to create them unless the test did. dir must stay declared before
// file, whose initializer uses it.
class LogFile : public ::testing::Test {
 protected:
  fakes::TempDir dir{"veltro-log"};
  fs::path file = dir.path() / "state" / "app" / "log";
};

// Only the permission bits are kept. A failed stat gives 0, which matches none of the modes
// expected here, so a missing file fails the check.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

TEST_F(LogFile, CopiesEachLineWithItsTimeAndWithoutSecretsWhileStandardErrorKeepsIt) {
  auto copy = LogFileCopy::open(file);
  ASSERT_TRUE(copy) << copy.error();
  ::testing::internal::CaptureStderr();
  // log_line puts "[veltro] " in front, while write_log_line takes the line as it is. Only the
  // file's copy loses the query string; standard error shows the address in full.
  log_line("page load failed: https://app.veltro.example/meet?token=s3cret");
  write_log_line("[veltro-audio] second");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[veltro] page load failed: https://app.veltro.example/meet?token=s3cret\n[veltro-audio] second\n");
  // Ending the copy stops the file but not the log, so the next line must not be among the two
  // read back.
  copy->reset();
  log_line("after the copy ended");

  // The stamp is 24 characters and a space, as in 2024-01-02T03:04:05.678Z, which is why the
  // message starts at offset 25 below.
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
  auto lines = last_log_lines(file, 10);
  ASSERT_TRUE(lines) << lines.error();
  ASSERT_EQ(lines->size(), 2u) << fakes::file_contents(file);
  std::smatch at;
  for (const auto& line : *lines) EXPECT_TRUE(std::regex_search(line, at, time) && at.position(0) == 0) << line;
  EXPECT_EQ((*lines)[0].substr(25), "[veltro] page load failed: https://app.veltro.example/meet?[redacted]");
  EXPECT_EQ((*lines)[1].substr(25), "[veltro-audio] second");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
}

TEST_F(LogFile, AnExistingFileIsAppendedToAndMadePrivate) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "earlier\n";
  fs::permissions(file, fs::perms(0644));
  {
    // The inner scope ends the copy before the file is read back. Opening alone must tighten the
    // mode from 0644, since the file already exists.
    auto copy = LogFileCopy::open(file);
    ASSERT_TRUE(copy) << copy.error();
    log_line("now");
  }
  auto lines = last_log_lines(file, 10);
  ASSERT_TRUE(lines && lines->size() == 2) << fakes::file_contents(file);
  EXPECT_EQ(lines->front(), "earlier");
  EXPECT_EQ(mode_of(file), 0600u);
}

// A line too long for what is left starts a new file; the older part keeps one file's worth, so the two
// never hold more than twice the limit, and reading them gives the lines in order.
TEST_F(LogFile, RotatesAtTheLimitKeepingOneOlderFile) {
  auto copy = LogFileCopy::open(file);
  ASSERT_TRUE(copy) << copy.error();
  const std::string filler(1000, 'x');
  // One line in the file takes 1040 bytes: 25 for the time, 9 for "[veltro] ", 5 for the number,
  // 1000 of filler and 1 for the newline. The division rounds down to the whole lines that fit.
  const int lines_per_file = static_cast<int>(log_file_limit / (25 + 9 + 5 + filler.size() + 1));
  // Three files' worth forces two rotations, so the first third must be gone and the older part
  // must have been replaced once.
  const int written = lines_per_file * 3;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < written; ++i) log_line(std::to_string(10000 + i) + filler);
  (void)::testing::internal::GetCapturedStderr();
  copy->reset();

  fs::path older = file.string() + ".1";
  ASSERT_TRUE(fs::exists(older));
  EXPECT_LE(fs::file_size(file), log_file_limit);
  EXPECT_LE(fs::file_size(older), log_file_limit);
  // A file is turned when the next 1040 bytes do not fit, so less than that is left unused; 1100
  // adds a little slack.
  EXPECT_GT(fs::file_size(older), log_file_limit - 1100);  // full before it was turned
  EXPECT_EQ(mode_of(older), 0600u);

  auto lines = last_log_lines(file, 100000);
  ASSERT_TRUE(lines) << lines.error();
  // The number starts at offset 34, after the 25 of the time and the 9 of the prefix. Counting
  // back from the end works however many lines were kept: the last one must hold 10000 + written -
  // 1.
  ASSERT_GE(static_cast<int>(lines->size()), lines_per_file);
  // Consecutive, ending with the last line written.
  for (std::size_t i = 0; i < lines->size(); ++i)
    EXPECT_EQ((*lines)[i].substr(34, 5), std::to_string(10000 + written - static_cast<int>(lines->size() - i)));
}

TEST_F(LogFile, LastLinesTakeTheNewestFromBothParts) {
  const struct {
    std::string older, current;
    std::size_t count;
    std::vector<std::string> lines;
  } cases[] = {
      {"", "", 5, {}},
      {"", "a\nb\n", 5, {"a", "b"}},
      {"a\nb\n", "c\n", 5, {"a", "b", "c"}},
      {"a\nb\n", "c\nd", 3, {"b", "c", "d"}},  // a last line without its newline still counts
      {"a\n", "b\nc\n", 1, {"c"}},
      {"a\n", "", 2, {"a"}},
  };
  fs::create_directories(file.parent_path());
  for (const auto& c : cases) {
    fs::remove(file);
    fs::remove(file.string() + ".1");
    // An empty string in a case means that part does not exist at all. With neither part there,
    // the result is an empty list and not an error.
    if (!c.older.empty()) std::ofstream(file.string() + ".1") << c.older;
    if (!c.current.empty()) std::ofstream(file) << c.current;
    auto lines = last_log_lines(file, c.count);
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_EQ(*lines, c.lines) << c.older << "|" << c.current;
  }
}

TEST_F(LogFile, UnreadableLogAndUnusableFolderAreErrors) {
  fs::create_directories(file);  // a folder where the file should be
  EXPECT_FALSE(last_log_lines(file, 5).has_value());
  EXPECT_FALSE(LogFileCopy::open(file).has_value());
  // A plain file stands where the log's folder should be, so the folder cannot be created.
  std::ofstream(dir.path() / "plain") << "";
  EXPECT_FALSE(LogFileCopy::open(dir.path() / "plain" / "log").has_value());
}

TEST(LogFileName, IsInTheStateFoldersLogFolder) {
  fakes::ScopedEnv state("XDG_STATE_HOME", "/state");
  EXPECT_EQ(log_directory(), fs::path("/state") / bundle_id / "logs");
  EXPECT_EQ(log_file(), fs::path("/state") / bundle_id / "logs" / "veltro.log");
}

}  // namespace
}  // namespace veltro
