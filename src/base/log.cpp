#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include "base/os_error.h"
#include "base/redact.h"
#include "base/unique_fd.h"
#include "base/user_dirs.h"

namespace veltro {
namespace {

// "2026-01-31T12:34:56.789Z ": the line's time in UTC, to the millisecond.
std::string utc_time_prefix() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ ", static_cast<int>(ms % 1000));
  return text;
}

std::filesystem::path older_part(const std::filesystem::path& file) { return file.string() + ".1"; }

Result<UniqueFd> open_for_appending(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  // A file made before, or by another hand, is made private too.
  if (!fd || ::fchmod(fd.get(), 0600) != 0) return fail(file.string() + ": " + os_error_text(errno));
  return fd;
}

// The file that log lines are copied to, shared by every thread that logs.
class FileCopy {
 public:
  void start(std::filesystem::path file, UniqueFd fd, const LogFileCopy* owner) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    fd_ = std::move(fd);
    owner_ = owner;
  }

  void stop(const LogFileCopy* owner) {
    std::lock_guard lock(mutex_);
    if (owner_ != owner) return;
    fd_.reset();
    owner_ = nullptr;
  }

  void append(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (!fd_) return;
    const std::string entry = utc_time_prefix() + redact_secrets(line) + '\n';
    // Measured each time: a second instance, briefly running, appends to the same file.
    struct stat status {};
    if (::fstat(fd_.get(), &status) == 0 && status.st_size > 0 &&
        static_cast<std::size_t>(status.st_size) + entry.size() > log_file_limit) {
      ::rename(file_.c_str(), older_part(file_).c_str());
      auto fresh = open_for_appending(file_);
      // Nowhere to say so: the copy ends, standard error goes on.
      fd_ = fresh ? std::move(*fresh) : UniqueFd();
      if (!fd_) return;
    }
    (void)!::write(fd_.get(), entry.data(), entry.size());
  }

 private:
  std::mutex mutex_;
  std::filesystem::path file_;
  UniqueFd fd_;
  const LogFileCopy* owner_ = nullptr;
};

// Never destroyed: threads that are never joined may log until the process ends.
FileCopy& file_copy() {
  static FileCopy* const copy = new FileCopy;
  return *copy;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The lines of a file, none when it is not there.
Result<std::vector<std::string>> read_lines(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return fail(file.string() + ": " + os_error_text(errno));
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) return split_lines(text);
    if (got > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR)
      return fail(file.string() + ": " + os_error_text(errno));
  }
}

}  // namespace

void write_log_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  file_copy().append(line);
}

void log_line(std::string_view text) { write_log_line("[veltro] " + std::string(text)); }

Result<std::filesystem::path> log_directory() {
  auto state = state_directory();
  if (!state) return state;
  return *state / "logs";
}

Result<std::filesystem::path> log_file() {
  auto folder = log_directory();
  if (!folder) return folder;
  return *folder / "veltro.log";
}

LogFileCopy::~LogFileCopy() { file_copy().stop(this); }

Result<std::unique_ptr<LogFileCopy>> LogFileCopy::open(const std::filesystem::path& file) {
  if (auto made = make_private_directories(file.parent_path()); !made) return fail(made.error());
  auto fd = open_for_appending(file);
  if (!fd) return fail(fd.error());
  std::unique_ptr<LogFileCopy> copy(new LogFileCopy);
  file_copy().start(file, std::move(*fd), copy.get());
  return copy;
}

Result<std::vector<std::string>> last_log_lines(const std::filesystem::path& file, std::size_t count) {
  std::deque<std::string> lines;
  for (const auto& part : {older_part(file), file}) {
    auto read = read_lines(part);
    if (!read) return fail(read.error());
    for (auto& line : *read) {
      lines.push_back(std::move(line));
      if (lines.size() > count) lines.pop_front();
    }
  }
  return std::vector<std::string>(lines.begin(), lines.end());
}

}  // namespace veltro
