#pragma once
// The finished recording: both tracks mixed to mono at the microphone's rate, as a WAV file image.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "audio/file_source.h"
#include "audio/sample_store.h"
#include "base/result.h"

namespace veltro::audio {

// A WAV file image in pieces: the 44-byte header, then the 16-bit samples, mostly written over the
// recording's own chunks once their floats were read. Moving it keeps every piece where it is.
class WavImage final : public FileSource {
 public:
  // The file's bytes in order, the header first.
  std::span<const std::span<const std::uint8_t>> pieces() const { return pieces_; }
  std::uint64_t size() const override { return size_; }
  // All the pieces at once.
  std::expected<FilePieces, int> next() override { return std::exchange(handed_over_, true) ? FilePieces{} : pieces(); }

 private:
  friend class WavImageBuilder;
  bool handed_over_ = false;
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::size_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> header_;
  std::vector<std::unique_ptr<std::uint8_t[]>> own_pieces_;  // only where no chunk was free
  SampleStore mic_;
  SampleStore meeting_;
};

class ResampledTrack;

// The mix one output piece at a time, for callers that bring the tracks' samples into memory as the
// pieces need them. The stores stay where they are while it is used.
class PieceMixer {
 public:
  PieceMixer(const SampleStore& mic, const SampleStore& meeting, std::uint32_t mic_rate, std::uint32_t system_rate,
             bool has_system_audio);
  ~PieceMixer();

  // Output samples.
  std::size_t length() const;
  // The first meeting sample that output sample i (or any later one) reads.
  std::size_t meeting_first_read(std::size_t i) const;

  struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  struct Reads {
    Range mic;
    Range meeting;
  };
  // The samples of each track that output samples [first, first + count) read.
  Reads reads(std::size_t first, std::size_t count) const;

  // Encodes output samples [first, first + count) to `out`, 2 * count bytes.
  void mix(std::size_t first, std::size_t count, std::uint8_t* out);

 private:
  const SampleStore& mic_;
  std::size_t mic_length_;
  std::unique_ptr<ResampledTrack> meeting_;
};

inline constexpr std::size_t wav_header_bytes = 44;

// The header of a mono 16-bit PCM WAV file of `samples` samples at `rate`.
void write_wav_header(std::uint8_t* header, std::size_t samples, std::uint32_t rate);

// Host thread. Resamples the meeting track to mic_rate, mixes and encodes in one pass, writing the
// samples into chunks of the two tracks whose floats are no longer needed, so that Stop needs
// hardly any new memory. Fails with "No samples captured".
Result<WavImage> mix_down(SampleStore mic, SampleStore meeting, std::uint32_t mic_rate, std::uint32_t system_rate,
                          bool has_system_audio);

// Length of the meeting track resampled to mic_rate, rounded half away from zero; 0 without samples
// or rate. Capped at SampleStore::max_samples so that a WAV header never wraps.
std::size_t resampled_length(std::size_t meeting_samples, std::uint32_t mic_rate, std::uint32_t system_rate);

}  // namespace veltro::audio
