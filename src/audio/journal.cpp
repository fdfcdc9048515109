/*
 * Keeps a recording on disk while it is being made, as a locked directory holding raw sample files
 * and a small text manifest. Journal::create makes the directory and its files, sink hands out the
 * writers that append samples, and claim takes over a directory whose lock is free so that its
 * tracks can be opened again. The exclusive lock on the directory's descriptor is what tells a
 * journal in use from one left behind. File work goes through that descriptor, which the meeting
 * track's writer shares so that it can rewrite the manifest when the rate changes.
 */
#include "audio/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "base/log.h"
#include "base/os_error.h"
#include "base/user_dirs.h"

namespace veltro::audio {
namespace {

constexpr const char* manifest_name = "manifest";
constexpr const char* manifest_draft_name = "manifest.new";
constexpr std::string_view format_version = "1";
// One second in nanoseconds: the shortest time between two syncs of a track file.
constexpr std::int64_t sync_interval_ns = 1'000'000'000;

const char* track_file_name(Track track) { return track == Track::mic ? "mic.f32" : "meeting.f32"; }

std::string failure(const std::filesystem::path& path, int error) {
  return path.string() + ": " + os_error_text(error);
}

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// O_DIRECTORY and O_NOFOLLOW make the open fail if the last part of the path is a plain file or a
// symbolic link.
UniqueFd open_directory(const std::filesystem::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// O_EXCL makes this fail when the name already exists, so an existing file is not reused or cut
// short.
UniqueFd create_file(int dir_fd, const char* name) {
  return UniqueFd(::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// Returns 0 or an errno value. A short write continues with the remaining bytes and an interrupted
// one is tried again, but on an error part of the data may already be in the file.
int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Writes the manifest under a draft name, then puts it in place, so a reader sees the old one or the
// new one whole.
int write_manifest(int dir_fd, const JournalManifest& manifest) {
  ::unlinkat(dir_fd, manifest_draft_name, 0);
  // Creation fails on an existing name, so a draft left by an interrupted update has to be
  // unlinked first.
  UniqueFd draft = create_file(dir_fd, manifest_draft_name);
  if (!draft) return errno;
  if (const int error = write_fully(draft.get(), manifest_text(manifest)); error != 0) return error;
  // The contents are synced before the rename; otherwise a crash could leave the final name on a
  // file whose data had not reached the disk.
  if (::fdatasync(draft.get()) != 0) return errno;
  if (::renameat(dir_fd, manifest_draft_name, dir_fd, manifest_name) != 0) return errno;
  return 0;
}

Result<std::string> read_manifest(int dir_fd, const std::filesystem::path& dir) {
  UniqueFd file(::openat(dir_fd, manifest_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return fail(failure(dir / manifest_name, errno));
  std::string text;
  char block[512];
  for (;;) {
    const ssize_t got = ::read(file.get(), block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(failure(dir / manifest_name, errno));
    }
    if (got == 0) return text;
    text.append(block, static_cast<std::size_t>(got));
    // A manifest is a few short lines, so this bounds the memory spent on a file that is something
    // else.
    if (text.size() > 4096) return fail((dir / manifest_name).string() + ": too long");
  }
}

// The meeting track's file, which also keeps the manifest's meeting rate current.
class MeetingTrackFile final : public TrackSink {
 public:
  // The directory descriptor is shared with the Journal, so it stays open here even if the Journal
  // object goes first.
  MeetingTrackFile(TrackFile file, std::shared_ptr<UniqueFd> dir_fd, JournalManifest manifest, RateSource rate)
      : file_(std::move(file)), dir_fd_(std::move(dir_fd)), manifest_(manifest), rate_(std::move(rate)) {}

  std::size_t write(std::span<const float> samples) override { return file_.write(samples); }
  void written() override {
    file_.written();
    // The manifest is rewritten only when the rate differs from the last one seen. The copy
    // changes before the write, so a failure is logged once per new rate instead of on each call.
    const std::uint32_t rate = rate_();
    if (rate == manifest_.meeting_rate) return;
    manifest_.meeting_rate = rate;
    if (const int error = write_manifest(dir_fd_->get(), manifest_); error != 0)
      write_log_line("[veltro-audio] recording journal manifest not updated: " + os_error_text(error));
  }

 private:
  TrackFile file_;
  std::shared_ptr<UniqueFd> dir_fd_;
  JournalManifest manifest_;
  RateSource rate_;
};

}  // namespace

Result<std::filesystem::path> journal_root() {
  auto state = state_directory();
  if (!state) return state;
  return *state / "journal";
}

// One "key number" pair per line, each ended by a newline. parse_manifest reads the same keys, so
// the two must change together.
std::string manifest_text(const JournalManifest& manifest) {
  return "format " + std::string(format_version) + "\nmic_rate " + std::to_string(manifest.mic_rate) + "\nmeeting " +
         (manifest.has_meeting ? "1" : "0") + "\nmeeting_rate " + std::to_string(manifest.meeting_rate) +
         "\nstarted_ns " + std::to_string(manifest.started_ns) + "\n";
}

// Lines may come in any order, and a repeated key takes its last value. All keys but meeting_rate
// are required; without that one the struct's default stays.
Result<JournalManifest> parse_manifest(std::string_view text) {
  JournalManifest manifest;
  bool format = false, mic_rate = false, meeting = false, started = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Each line must end in a newline, so text cut off in the middle of a line is refused instead
    // of being read as a shorter number.
    if (end == std::string_view::npos) return fail("manifest: unfinished line");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
    std::uint64_t number = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be digits: "48000x" stops early and is refused, and a line without a
    // space has an empty value and fails too.
    if (error != std::errc{} || rest != value.data() + value.size())
      return fail("manifest: bad line " + std::string(line));
    if (key == "format") {
      // Compared as text, so "01" is refused although it parses to 1.
      if (value != format_version) return fail("manifest: unknown format " + std::string(value));
      format = true;
    } else if (key == "mic_rate" && number > 0 && number <= UINT32_MAX) {
      manifest.mic_rate = static_cast<std::uint32_t>(number);
      mic_rate = true;
    } else if (key == "meeting" && number <= 1) {
      manifest.has_meeting = number == 1;
      meeting = true;
    } else if (key == "meeting_rate" && number <= UINT32_MAX) {
      manifest.meeting_rate = static_cast<std::uint32_t>(number);
    } else if (key == "started_ns") {
      manifest.started_ns = number;
      started = true;
    } else {
      // Reached by unknown keys and also by known keys out of range, such as a mic_rate of 0 or a
      // meeting of 2.
      return fail("manifest: bad line " + std::string(line));
    }
  }
  if (!format || !mic_rate || !meeting || !started) return fail("manifest: incomplete");
  return manifest;
}

Result<Journal> Journal::create(const std::filesystem::path& root, const JournalManifest& manifest) {
  if (auto made = make_private_directories(root); !made) return fail(made.error());
  // Named after the start; a clash (two recordings in the same nanosecond) only adds a suffix.
  std::filesystem::path dir;
  // mkdir is both the test and the claim on the name, so two processes cannot get the same
  // directory. For a start of 5 the names tried are 5, 5-1, 5-2 and so on up to 5-100.
  for (int attempt = 0;; ++attempt) {
    std::string name = std::to_string(manifest.started_ns);
    if (attempt > 0) name.append("-").append(std::to_string(attempt));
    dir = root / name;
    if (::mkdir(dir.c_str(), 0700) == 0) break;
    if (errno != EEXIST || attempt == 100) return fail(failure(dir, errno));
  }
  UniqueFd dir_fd = open_directory(dir);
  if (!dir_fd) return fail(failure(dir, errno));
  // The lock lasts as long as the descriptor stays open, and the system drops it when the process
  // ends, even by a crash.
  if (::flock(dir_fd.get(), LOCK_EX | LOCK_NB) != 0) return fail(failure(dir, errno));
  Journal journal(dir, std::move(dir_fd), manifest);
  // The directory is ours and locked: from here on a failure leaves nothing behind.
  const auto undo = [&journal](std::string text) {
    (void)journal.remove();
    return fail(std::move(text));
  };
  journal.mic_file_ = create_file(journal.dir_fd_->get(), track_file_name(Track::mic));
  if (!journal.mic_file_) return undo(failure(dir / track_file_name(Track::mic), errno));
  if (manifest.has_meeting) {
    journal.meeting_file_ = create_file(journal.dir_fd_->get(), track_file_name(Track::meeting));
    if (!journal.meeting_file_) return undo(failure(dir / track_file_name(Track::meeting), errno));
  }
  // Written last, so a directory that has its manifest also has its track files.
  if (const int error = write_manifest(journal.dir_fd_->get(), manifest); error != 0)
    return undo(failure(dir / manifest_name, error));
  return journal;
}

// Three outcomes: an error, an empty optional when someone else holds the lock, or the journal.
// The lock is taken before the manifest is read, so a journal still being recorded is left alone.
Result<std::optional<Journal>> Journal::claim(const std::filesystem::path& dir) {
  UniqueFd dir_fd = open_directory(dir);
  if (!dir_fd) return fail(failure(dir, errno));
  if (::flock(dir_fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<Journal>();
    return fail(failure(dir, errno));
  }
  auto text = read_manifest(dir_fd.get(), dir);
  if (!text) return fail(text.error());
  auto manifest = parse_manifest(*text);
  if (!manifest) return fail((dir / manifest_name).string() + ": " + manifest.error());
  return std::optional<Journal>(Journal(dir, std::move(dir_fd), *manifest));
}

// Moves the track's file into the sink, so ask once per track. Without a rate source the meeting
// track gets a plain TrackFile and its manifest rate is not updated.
std::unique_ptr<TrackSink> Journal::sink(Track track, RateSource rate) {
  const std::string name = (dir_ / track_file_name(track)).string();
  if (track == Track::mic) return std::make_unique<TrackFile>(std::move(mic_file_), name);
  TrackFile file(std::move(meeting_file_), name);
  if (!rate) return std::make_unique<TrackFile>(std::move(file));
  return std::make_unique<MeetingTrackFile>(std::move(file), dir_fd_, manifest_, std::move(rate));
}

std::expected<UniqueFd, int> Journal::open_track(Track track) const {
  UniqueFd file(::openat(dir_fd_->get(), track_file_name(track), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  // A missing track file is not an error: the caller gets an empty descriptor and has to check for
  // it.
  if (!file && errno != ENOENT) return std::unexpected(errno);
  return file;
}

Status Journal::remove() {
  mic_file_.reset();
  meeting_file_.reset();
  // Names already gone are skipped, so a removal that stopped halfway can be repeated. The
  // manifest goes last, which keeps the journal claimable until its tracks are deleted.
  for (const char* name :
       {track_file_name(Track::mic), track_file_name(Track::meeting), manifest_draft_name, manifest_name}) {
    if (::unlinkat(dir_fd_->get(), name, 0) != 0 && errno != ENOENT) return fail(failure(dir_ / name, errno));
  }
  if (::rmdir(dir_.c_str()) != 0) return fail(failure(dir_, errno));
  return {};
}

std::size_t TrackFile::write(std::span<const float> samples) {
  if (!file_) return 0;
  // Samples are stored as raw floats in the machine's own byte order, with no header: 256 samples
  // take 1024 bytes.
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  const int error = write_fully(file_.get(), std::string_view(bytes, samples.size_bytes()));
  if (error == 0) {
    unsynced_ = true;
    return samples.size();
  }
  // The samples stay in memory; how much of them reached the file no longer matters.
  write_log_line("[veltro-audio] recording journal write failed, keeping the rest in memory: " + name_ + ": " +
                 os_error_text(error));
  // Closing the file makes each later write return 0 at once, so the failure is logged a single
  // time.
  file_.reset();
  return 0;
}

void TrackFile::written() {
  if (!file_ || !unsynced_) return;
  const std::int64_t now = monotonic_ns();
  // With a last sync at 5.0 s, a call at 5.4 s returns with unsynced_ still set, and one at 6.1 s
  // syncs everything written since.
  if (now - last_sync_ns_ < sync_interval_ns) return;
  last_sync_ns_ = now;
  unsynced_ = false;
  ::fdatasync(file_.get());
}

}  // namespace veltro::audio
