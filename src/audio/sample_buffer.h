#pragma once
// A sample store shared between a capture thread and the host thread. A buffer keeps a few chunks
// allocated and touched ahead of the capture thread, so that an append neither allocates nor meets a
// fresh page. A buffer may also keep its samples on disk: the chunk thread then writes them out as
// they come and gives back the chunks it has written.
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "audio/sample_store.h"

namespace veltro::audio {

// Where a buffer's samples go on disk, in order. Used by the chunk thread, one call at a time.
class TrackSink {
 public:
  virtual ~TrackSink() = default;
  // How many of the samples were written whole; fewer than given means writing has failed for good.
  virtual std::size_t write(std::span<const float> samples) = 0;
  // Called after each round of writes: a chance to make them durable.
  virtual void written() {}
};

// A store shared between a capture callback and the host thread, behind one lock, with its reserve
// of ready chunks.
class SampleBuffer {
 public:
  // The last samples, which stay in memory for the level meter.
  static constexpr std::size_t recent_samples = 8000;

  // Host thread. Fills the reserve and signs up with the chunk thread (started with the first buffer).
  SampleBuffer();
  // Leaves the chunk thread, waiting while it works on this buffer: a write-out may wait for the disk.
  ~SampleBuffer();
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;

  // Any thread, callback-safe. Runs `f` on the store under the lock; capture callbacks append through
  // it. Whoever holds the lock keeps it brief: copies and appends, nothing that may wait.
  template <class F>
  decltype(auto) with_lock(F&& f) {
    std::lock_guard guard(lock_);
    return f(store_);
  }
  // Host thread, at Stop: the whole content, leaving the buffer empty (and ready for appends); samples
  // appended later stay out of the recording. With a sink, what is not on disk yet is written first,
  // and the sink is let go; chunks already given back are missing from the store.
  SampleStore take();

  // Host thread, before the first append: from now on the samples are written to `sink`.
  void keep_on_disk(std::unique_ptr<TrackSink> sink);

  // Chunk thread. Tops the reserve up if an append asked for it; allocates outside the lock.
  void refill();
  // Chunk thread. Writes the samples not yet on disk, outside the lock, and gives back the chunks
  // that are on disk and older than the recent samples. After a failed write the samples simply stay.
  void write_out();

 private:
  // Under `writing_`.
  void write_pending();
  void give_back_written_chunks();

  std::mutex lock_;
  ChunkReserve reserve_;
  SampleStore store_;
  // Held while writing out; appends never wait for it. The chunks of samples already appended are
  // read without `lock_`: only write_out gives chunks back, and take() waits for it.
  std::mutex writing_;
  std::unique_ptr<TrackSink> sink_;
  std::size_t on_disk_ = 0;       // samples written to the sink
  std::size_t chunks_given_ = 0;  // leading chunks given back
  bool sink_failed_ = false;
};

}  // namespace veltro::audio
