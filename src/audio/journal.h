#pragma once
// A recording's samples on disk while it runs, so that the recording outlives the process making it.
// Each journal is a directory <state dir>/<bundle id>/journal/<id>/ (mode 0700) holding a manifest and
// one file per track of little-endian 32-bit floats at the track's own rate (mode 0600). The process
// recording into it holds a lock on the directory for as long as the journal is live.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/sample_buffer.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/screen_capture.h"

namespace veltro::audio {

enum class Track { mic, meeting };

struct JournalManifest {
  std::uint32_t mic_rate = 0;
  bool has_meeting = false;
  std::uint32_t meeting_rate = platform::capture_audio_rate;  // kept current while recording
  std::uint64_t started_ns = 0;                               // since the Unix epoch
};

// state_directory() / "journal".
Result<std::filesystem::path> journal_root();

// The manifest as text, and back; an error names what is wrong with it.
std::string manifest_text(const JournalManifest& manifest);
Result<JournalManifest> parse_manifest(std::string_view text);

// Where the meeting track's rate comes from while recording.
using RateSource = std::function<std::uint32_t()>;

// One journal directory, locked while this object lives. Moving keeps the lock.
class Journal {
 public:
  // Makes a fresh journal under `root` (making the directories on the way, 0700), with its manifest
  // and its empty track files.
  static Result<Journal> create(const std::filesystem::path& root, const JournalManifest& manifest);
  // Locks and reads an existing journal; nothing when a live process holds its lock.
  static Result<std::optional<Journal>> claim(const std::filesystem::path& dir);

  const std::filesystem::path& dir() const { return dir_; }
  const JournalManifest& manifest() const { return manifest_; }

  // The sink appending to the track's file; given once per track, by a journal made by create().
  // The meeting sink keeps the manifest's meeting rate as `rate` says.
  std::unique_ptr<TrackSink> sink(Track track, RateSource rate = {});
  // The track's file for reading; an errno when it cannot be opened. A missing file reads as empty.
  std::expected<UniqueFd, int> open_track(Track track) const;
  // Deletes the files and the directory; the lock goes with them.
  Status remove();

 private:
  Journal(std::filesystem::path dir, UniqueFd dir_fd, JournalManifest manifest)
      : dir_(std::move(dir)), dir_fd_(std::make_shared<UniqueFd>(std::move(dir_fd))), manifest_(manifest) {}

  std::filesystem::path dir_;
  std::shared_ptr<UniqueFd> dir_fd_;  // holds the lock; shared with the meeting sink
  JournalManifest manifest_;
  UniqueFd mic_file_;  // until the sinks take them
  UniqueFd meeting_file_;
};

// Writes a track's samples to its file with plain writes, and to the disk at most once a second.
// On the first failed write it logs one line and takes no more samples.
class TrackFile final : public TrackSink {
 public:
  TrackFile(UniqueFd file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
  std::size_t write(std::span<const float> samples) override;
  void written() override;

 private:
  UniqueFd file_;
  std::string name_;
  std::int64_t last_sync_ns_ = 0;
  bool unsynced_ = false;
};

}  // namespace veltro::audio
