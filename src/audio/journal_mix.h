#pragma once
// The WAV file of a recording whose samples are in a journal (and, for the last moments or after a
// failed write, in memory), mixed a piece at a time: memory stays small however long the recording.
// The journal goes once the file is safely on disk; if the file is never written, it stays.
#include <memory>

#include "audio/file_source.h"
#include "audio/journal.h"
#include "audio/sample_store.h"
#include "base/result.h"

namespace veltro::audio {

struct TrackOnDisk;

class JournalMix final : public FileSource {
 public:
  // `mic` and `meeting` hold the samples still in memory; the chunks they lack are read from the
  // journal's files. Fails with "No samples captured" (removing the journal, which holds nothing), or
  // with the reason a track file cannot be opened.
  static Result<JournalMix> open(Journal journal, SampleStore mic, SampleStore meeting, std::uint32_t system_rate);
  // Every sample the journal's files hold; a torn last sample is left out.
  static Result<JournalMix> recover(Journal journal);

  JournalMix(JournalMix&&) noexcept;
  JournalMix& operator=(JournalMix&&) noexcept;
  ~JournalMix() override;

  std::uint64_t size() const override;
  std::expected<FilePieces, int> next() override;
  // Syncs the file, then removes the journal; a journal that cannot be removed is logged.
  void saved(const std::filesystem::path& path) override;

 private:
  struct State;
  explicit JournalMix(std::unique_ptr<State> state);
  static Result<JournalMix> start(Journal journal, TrackOnDisk mic, TrackOnDisk meeting, std::uint32_t system_rate);
  std::unique_ptr<State> state_;
};

}  // namespace veltro::audio
