/*
 * Turns journals left by interrupted recordings into recording files and remembers those files
 * while the process runs. Journals are claimed, sorted by start time, then mixed and written one
 * by one; a failure skips only that journal. The startup pass appends its results to a
 * mutex-guarded list, which later queries filter against the disk.
 */
#include "recordings/recovery.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>

#include "audio/journal.h"
#include "audio/journal_mix.h"
#include "base/log.h"

namespace veltro::recordings {
namespace {

using audio::Journal;
using audio::JournalMix;

std::mutex recovered_lock;
std::vector<RecordingFile> recovered;  // guarded by recovered_lock

void log_kept(const std::filesystem::path& dir, const std::string& reason) {
  write_log_line("[veltro-audio] recording journal kept, it could not be recovered: " + dir.string() + ": " + reason);
}

// The journals under `root` that this process could lock, oldest first.
std::vector<Journal> claim_all(const std::filesystem::path& root) {
  std::vector<Journal> journals;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    // Three outcomes: an error is logged, an empty optional is passed over silently, and a claimed
    // journal is moved into the list.
    auto claimed = Journal::claim(entry.path());
    if (!claimed) {
      log_kept(entry.path(), claimed.error());
    } else if (*claimed) {
      journals.push_back(std::move(**claimed));
    }
  }
  std::ranges::sort(journals, {}, [](const Journal& j) { return j.manifest().started_ns; });
  return journals;
}

}  // namespace

std::vector<RecordingFile> recover_journals(const std::filesystem::path& root, const std::filesystem::path& directory) {
  std::vector<RecordingFile> files;
  for (Journal& journal : claim_all(root)) {
    // Copied first, because recover takes the journal over and the log lines below still need its
    // directory.
    const std::filesystem::path dir = journal.dir();
    auto mix = JournalMix::recover(std::move(journal));
    if (!mix) {
      // A journal without samples is gone already: there was nothing to recover.
      if (mix.error() != "No samples captured") log_kept(dir, mix.error());
      continue;
    }
    auto file = write_recording_file_in(directory, *mix, system_clock_time);
    if (!file) {
      log_kept(dir, file.error());
      continue;
    }
    write_log_line("[veltro-audio] recovered an interrupted recording: " + file->path);
    files.push_back(std::move(*file));
  }
  return files;
}

void recover_recordings() {
  auto root = audio::journal_root();
  if (!root) return;
  auto files = recover_journals(*root, recording_directory());
  // Locked only after the files are written, so queries do not wait for the recovery itself.
  std::lock_guard guard(recovered_lock);
  recovered.insert(recovered.end(), files.begin(), files.end());
}

std::vector<RecordingFile> recovered_recordings() {
  std::vector<RecordingFile> present;
  std::lock_guard guard(recovered_lock);
  for (const RecordingFile& file : recovered) {
    std::error_code error;
    // A file that is gone or cannot be examined is left out here but stays in `recovered`.
    if (std::filesystem::is_regular_file(file.path, error)) present.push_back(file);
  }
  return present;
}

}  // namespace veltro::recordings
