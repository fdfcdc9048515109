#pragma once
// The one way the program writes to its log (standard error), and the copy the desktop application keeps
// in a small file for support.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace veltro {

// Any thread. Writes the text and a newline in a single write, so lines of concurrent writers never
// interleave.
void write_log_line(std::string_view line);

// Any thread. "[veltro] " + text, as one line.
void log_line(std::string_view text);

// A log file becomes "<name>.1" (replacing the one before) once the next line would take it past this.
inline constexpr std::size_t log_file_limit = 256 * 1024;

// Any thread. The application's log folder, where the base-directory rules put logs: the "logs" folder of
// state_directory().
Result<std::filesystem::path> log_directory();

// Any thread. Where the desktop application keeps its log: log_directory() / "veltro.log".
Result<std::filesystem::path> log_file();

// While this lives, every log line also goes to the file, after its UTC time and with its secrets
// redacted (standard error keeps the line as it is).
class LogFileCopy {
 public:
  ~LogFileCopy();
  LogFileCopy(const LogFileCopy&) = delete;
  LogFileCopy& operator=(const LogFileCopy&) = delete;

  // Main thread. Opens `file` for appending, making its folders (0700) and the file (0600) as needed;
  // a copy opened later takes over from this one.
  static Result<std::unique_ptr<LogFileCopy>> open(const std::filesystem::path& file);

 private:
  LogFileCopy() = default;
};

// Any thread. The last `count` lines of the log kept in `file` (its older part first); none when there is
// no such log.
Result<std::vector<std::string>> last_log_lines(const std::filesystem::path& file, std::size_t count);

}  // namespace veltro
