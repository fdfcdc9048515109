#pragma once
// veltro-cli diagnose: one JSON document for support about this machine as the application sees it.
// Every part is asked on its own; one that fails shows as {"error":TEXT} in its place. Names and sizes
// only, never a file's content; every text has its secrets redacted.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/call_detection.h"
#include "base/result.h"
#include "platform/diagnostics.h"
#include "shell/config.h"

namespace veltro::cli {

struct NamedSize {
  std::string name;
  std::uint64_t size = 0;
};

struct JournalFiles {
  std::string name;  // the journal's folder
  Result<std::vector<NamedSize>> files;
};

struct Folder {
  Result<std::filesystem::path> path;
  bool exists = false;
};

// The application's folders and what waits in them.
struct Folders {
  Folder data, state, cache, temp;
  Result<std::vector<JournalFiles>> journals;  // in state/journal
  Result<std::vector<NamedSize>> recordings;   // recording files in temp
};

struct DiagnoseReport {
  shell::BuildSettings build;
  platform::PlatformFacts platform;
  std::string_view display_server;
  app::CallDetectionView call_detection;
  Folders folders;
  Result<std::filesystem::path> log_file;
  Result<std::vector<std::string>> log_lines;
};

// How many of the log's last lines the report shows.
inline constexpr std::size_t diagnose_log_lines = 100;

// Any thread. "wayland", "x11" or "none": the display the session offers a program started from it, from
// WAYLAND_DISPLAY and DISPLAY (null when unset).
std::string_view display_server(const char* wayland_display, const char* display);

// Any thread. The folders from the environment, listed now.
Folders look_at_folders();

// The report as one line of JSON.
std::string diagnose_json(const DiagnoseReport& report);

}  // namespace veltro::cli
