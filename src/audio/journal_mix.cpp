/*
 * Turns a journal into a WAV file delivered in order: the header first, then 16-bit pieces of at
 * most chunk_samples output samples. open() and recover() both open the two track files and meet
 * in start(), which refuses an empty mix. Each next() asks the mixer which samples of either track
 * the piece reads, has bring() load the chunks the stores lack, and mixes into one buffer that
 * every piece reuses. Pieces only move forward, so chunks behind them can be recycled. saved()
 * ends the sequence by giving up the track files and the journal.
 */
#include "audio/journal_mix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "audio/mixdown.h"
#include "base/log.h"
#include "base/os_error.h"

namespace veltro::audio {
namespace {

constexpr std::size_t chunk_samples = SampleStore::chunk_samples;

// Reads `size` bytes at `offset`, or returns an errno; a file shorter than that is an I/O error.
int read_at(int fd, void* out, std::size_t size, std::size_t offset) {
  auto* at = static_cast<char*>(out);
  // pread may deliver less than asked, so the loop moves the pointer, offset and remaining size on
  // until the whole request is filled.
  while (size > 0) {
    const ssize_t got = ::pread(fd, at, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // End of file before the request is filled: without this return the loop would spin forever on
    // zero-byte reads.
    if (got == 0) return EIO;
    at += got;
    offset += static_cast<std::size_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return 0;
}

// Whole samples in the file; a torn last write leaves a part of one, which is not counted.
std::expected<std::size_t, int> samples_in(const UniqueFd& file) {
  // An empty descriptor counts as a track without samples, not as an error.
  if (!file) return 0;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(errno);
  // The division rounds down: 4098 bytes give 1024 samples, and the 2 bytes left over are ignored.
  return static_cast<std::size_t>(status.st_size) / sizeof(float);
}

Result<UniqueFd> track_file(const Journal& journal, Track track) {
  auto file = journal.open_track(track);
  if (!file) return fail("Could not write recording file: " + os_error_text(file.error()));
  return std::move(*file);
}

}  // namespace

// One track: the samples in memory, and the file holding the chunks they lack.
struct TrackOnDisk {
  SampleStore store;
  UniqueFd file;
  std::size_t passed = 0;  // chunks before this one are read by no later piece
};

// The mixer refers to the two stores inside this object, so it is declared after them and the
// object stays at one heap address while the JournalMix owning it moves.
struct JournalMix::State {
  State(Journal journal_in, TrackOnDisk mic_in, TrackOnDisk meeting_in, std::uint32_t system_rate)
      : journal(std::move(journal_in)),
        mic(std::move(mic_in)),
        meeting(std::move(meeting_in)),
        mixer(mic.store, meeting.store, journal.manifest().mic_rate, system_rate, journal.manifest().has_meeting) {
    write_wav_header(header.data(), mixer.length(), journal.manifest().mic_rate);
  }

  // Puts the chunks holding samples [range.begin, range.end) in memory, reusing those of chunks that
  // no later piece reads.
  int bring(TrackOnDisk& track, PieceMixer::Range range) {
    if (range.begin >= range.end) return 0;
    // The end is exclusive, so the last chunk comes from end - 1; a range stopping exactly on a
    // chunk boundary does not pull in the next chunk. The check above keeps that subtraction from
    // wrapping at 0.
    const std::size_t first = range.begin / chunk_samples;
    const std::size_t last = (range.end - 1) / chunk_samples;
    // With passed at 3 and first at 5, chunks 3 and 4 give up their memory and passed ends at 5.
    // This relies on ranges that never go back.
    for (; track.passed < first; ++track.passed) {
      if (track.store.holds(track.passed)) spare.push_back(track.store.remove_chunk(track.passed));
    }
    for (std::size_t c = first; c <= last; ++c) {
      if (track.store.holds(c)) continue;
      Chunk chunk;
      if (spare.empty()) {
        // The nothrow form lets a lack of memory leave as an errno, like a failed read does.
        chunk.reset(new (std::nothrow) float[chunk_samples]);
        if (!chunk) return ENOMEM;
      } else {
        chunk = std::move(spare.back());
        spare.pop_back();
      }
      // The track's last chunk is usually partial. Only its real samples are read, and the rest of
      // the memory keeps whatever it held, which the store's size keeps out of reach.
      const std::size_t count = std::min(chunk_samples, track.store.size() - c * chunk_samples);
      if (const int error =
              read_at(track.file.get(), chunk.get(), count * sizeof(float), c * chunk_samples * sizeof(float));
          error != 0)
        return error;
      // Stored only after a complete read, so a failed one leaves the chunk absent rather than
      // half filled.
      track.store.put_chunk(c, std::move(chunk));
    }
    return 0;
  }

  Journal journal;
  TrackOnDisk mic;
  TrackOnDisk meeting;
  PieceMixer mixer;
  std::array<std::uint8_t, wav_header_bytes> header{};
  bool header_given = false;
  std::size_t next_sample = 0;  // first output sample of the next piece
  // Two bytes for each output sample of a full piece.
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(2 * chunk_samples);
  std::vector<Chunk> spare;
  // What next() hands out points here, and this in turn at header or out, so a piece is good only
  // until the following call.
  std::span<const std::uint8_t> piece;
};

JournalMix::JournalMix(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because State is an incomplete type in the header.
JournalMix::JournalMix(JournalMix&&) noexcept = default;
JournalMix& JournalMix::operator=(JournalMix&&) noexcept = default;
JournalMix::~JournalMix() = default;

Result<JournalMix> JournalMix::open(Journal journal, SampleStore mic, SampleStore meeting, std::uint32_t system_rate) {
  auto mic_file = track_file(journal, Track::mic);
  if (!mic_file) return fail(mic_file.error());
  auto meeting_file = track_file(journal, Track::meeting);
  if (!meeting_file) return fail(meeting_file.error());
  return start(std::move(journal), TrackOnDisk{std::move(mic), std::move(*mic_file)},
               TrackOnDisk{std::move(meeting), std::move(*meeting_file)}, system_rate);
}

Result<JournalMix> JournalMix::recover(Journal journal) {
  auto mic_file = track_file(journal, Track::mic);
  if (!mic_file) return fail(mic_file.error());
  auto meeting_file = track_file(journal, Track::meeting);
  if (!meeting_file) return fail(meeting_file.error());
  const auto mic_samples = samples_in(*mic_file);
  const auto meeting_samples = samples_in(*meeting_file);
  if (!mic_samples || !meeting_samples)
    return fail("Could not write recording file: " +
                os_error_text(mic_samples ? meeting_samples.error() : mic_samples.error()));
  // Read before the call below, whose arguments move the journal away in no fixed order.
  const std::uint32_t meeting_rate = journal.manifest().meeting_rate;
  return start(std::move(journal), TrackOnDisk{SampleStore::on_disk(*mic_samples), std::move(*mic_file)},
               TrackOnDisk{SampleStore::on_disk(*meeting_samples), std::move(*meeting_file)}, meeting_rate);
}

Result<JournalMix> JournalMix::start(Journal journal, TrackOnDisk mic, TrackOnDisk meeting, std::uint32_t system_rate) {
  auto state = std::make_unique<State>(std::move(journal), std::move(mic), std::move(meeting), system_rate);
  if (state->mixer.length() == 0) {
    // Nothing was kept, so nothing is lost with the journal.
    (void)state->journal.remove();
    return fail("No samples captured");
  }
  return JournalMix(std::move(state));
}

// The multiplication is done in 64 bits.
std::uint64_t JournalMix::size() const { return wav_header_bytes + 2 * std::uint64_t{state_->mixer.length()}; }

std::expected<FilePieces, int> JournalMix::next() {
  State& s = *state_;
  if (!std::exchange(s.header_given, true)) {
    s.piece = s.header;
    return FilePieces(&s.piece, 1);
  }
  const std::size_t length = s.mixer.length();
  if (s.next_sample >= length) return FilePieces{};
  // The final piece is shorter unless the length is a multiple of chunk_samples.
  const std::size_t count = std::min(chunk_samples, length - s.next_sample);
  const PieceMixer::Reads reads = s.mixer.reads(s.next_sample, count);
  // An error returns before next_sample advances, so the position still names the piece that
  // failed.
  if (const int error = s.bring(s.mic, reads.mic); error != 0) return std::unexpected(error);
  if (const int error = s.bring(s.meeting, reads.meeting); error != 0) return std::unexpected(error);
  s.mixer.mix(s.next_sample, count, s.out.data());
  s.next_sample += count;
  s.piece = std::span(s.out).first(2 * count);
  return FilePieces(&s.piece, 1);
}

void JournalMix::saved(const std::filesystem::path& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  // Syncing through a fresh read-only descriptor covers the file's data whoever wrote it.
  // O_NOFOLLOW makes a symbolic link at the path fail the open, and then the journal stays.
  if (!file || ::fdatasync(file.get()) != 0) {
    write_log_line("[veltro-audio] recording journal kept, " + path.string() +
                   " may not be on disk: " + os_error_text(errno));
    return;
  }
  // No piece can be loaded from disk after this, so it must follow the last next().
  state_->mic.file.reset();
  state_->meeting.file.reset();
  if (auto removed = state_->journal.remove(); !removed)
    write_log_line("[veltro-audio] recording journal not removed: " + removed.error());
}

}  // namespace veltro::audio
