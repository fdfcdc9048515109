#include "audio/sample_buffer.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace veltro::audio {
namespace {

// A chunk whose pages have all been written once, so the capture thread never pays the first touch.
Chunk ready_chunk() noexcept {
  Chunk chunk(new (std::nothrow) float[SampleStore::chunk_samples]);
  if (chunk) std::memset(chunk.get(), 0, SampleStore::chunk_samples * sizeof(float));
  return chunk;
}

// The one chunk thread ("veltro-chunks" to the system), serving every buffer. While any buffer
// exists it looks ten times a second for reserves that appends drew on and tops them up, and writes
// out the samples of buffers kept on disk. Appends never wake it: on a virtual machine the system
// call alone can cost a capture callback tens of microseconds. A reserve lasts for seconds of audio,
// so the delay does not matter, and a killed process loses at most one look's worth of samples. The
// thread lives for the whole process, since buffers may outlive static destruction on detached
// threads.
class ChunkThread {
 public:
  // Host thread (a buffer being made). The first call starts the thread.
  static ChunkThread& instance() {
    static ChunkThread& thread = *new ChunkThread;
    return thread;
  }

  void add(SampleBuffer* buffer) {
    {
      std::lock_guard guard(lock_);
      buffers_.push_back(buffer);
    }
    buffers_present_.notify_one();
  }
  // Waits while the thread works on this buffer (a refill, or a write-out with its disk sync), so a
  // buffer is never touched after it is gone. Work on other buffers holds no one up.
  void remove(SampleBuffer* buffer) {
    std::unique_lock guard(lock_);
    std::erase(buffers_, buffer);
    released_.wait(guard, [&] { return held_ != buffer; });
  }

 private:
  static constexpr std::chrono::milliseconds look_interval{100};

  ChunkThread() {
    try {
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): nothing to undo
      // Without the thread, reserves are not refilled and appends allocate their chunks themselves.
    }
  }

  void run() noexcept {
    pthread_setname_np(pthread_self(), "veltro-chunks");
    for (;;) {
      {
        std::unique_lock guard(lock_);
        buffers_present_.wait(guard, [this] { return !buffers_.empty(); });
      }
      // Outside the lock, which adding and removing buffers take: a write-out may wait for the disk.
      // A removal meanwhile shifts the list, and may leave one buffer for the next look.
      for (std::size_t i = 0; SampleBuffer* buffer = hold(i); ++i) {
        buffer->refill();
        buffer->write_out();
        release();
      }
      std::this_thread::sleep_for(look_interval);
    }
  }

  // Buffer i, whose removal waits for release(); null past the last one.
  SampleBuffer* hold(std::size_t i) {
    std::lock_guard guard(lock_);
    held_ = i < buffers_.size() ? buffers_[i] : nullptr;
    return held_;
  }
  void release() {
    {
      std::lock_guard guard(lock_);
      held_ = nullptr;
    }
    released_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable buffers_present_;
  std::condition_variable released_;
  std::vector<SampleBuffer*> buffers_;
  SampleBuffer* held_ = nullptr;  // the buffer the thread works on
};

}  // namespace

SampleBuffer::SampleBuffer() {
  store_.prepare_table();
  store_.draw_from(reserve_);
  for (std::size_t i = 0; i < ChunkReserve::capacity; ++i) {
    if (Chunk chunk = ready_chunk()) reserve_.put(std::move(chunk));
  }
  ChunkThread::instance().add(this);
}

SampleBuffer::~SampleBuffer() { ChunkThread::instance().remove(this); }

SampleStore SampleBuffer::take() {
  SampleStore fresh;
  fresh.prepare_table();
  std::lock_guard writing(writing_);
  write_pending();
  sink_.reset();
  on_disk_ = 0;
  chunks_given_ = 0;
  sink_failed_ = false;
  std::lock_guard guard(lock_);
  SampleStore taken = std::move(store_);
  store_ = std::move(fresh);
  return taken;
}

void SampleBuffer::keep_on_disk(std::unique_ptr<TrackSink> sink) {
  std::lock_guard writing(writing_);
  sink_ = std::move(sink);
}

void SampleBuffer::write_out() {
  std::lock_guard writing(writing_);
  if (!sink_ || sink_failed_) return;
  write_pending();
  give_back_written_chunks();
}

void SampleBuffer::write_pending() {
  if (!sink_ || sink_failed_) return;
  std::size_t end = 0;
  {
    std::lock_guard guard(lock_);
    end = store_.size();
  }
  while (on_disk_ < end) {
    const std::size_t offset = on_disk_ % SampleStore::chunk_samples;
    const std::size_t count = std::min(SampleStore::chunk_samples - offset, end - on_disk_);
    const std::size_t written = sink_->write(store_.in_chunk(on_disk_, count));
    on_disk_ += written;
    if (written < count) {
      sink_failed_ = true;
      break;
    }
  }
  sink_->written();
}

void SampleBuffer::give_back_written_chunks() {
  std::vector<Chunk> unused;
  {
    std::lock_guard guard(lock_);
    for (std::size_t end = (chunks_given_ + 1) * SampleStore::chunk_samples;
         end <= on_disk_ && end + recent_samples <= store_.size(); end += SampleStore::chunk_samples) {
      Chunk chunk = store_.remove_chunk(chunks_given_++);
      if (reserve_.missing() > 0) {
        reserve_.put(std::move(chunk));  // already touched, so as good as a fresh one
      } else {
        unused.push_back(std::move(chunk));
      }
    }
  }
  // Freed here, outside the lock.
}

void SampleBuffer::refill() {
  if (!reserve_.wanted.exchange(false, std::memory_order_relaxed)) return;
  for (;;) {
    {
      std::lock_guard guard(lock_);
      if (reserve_.missing() == 0) return;
    }
    Chunk chunk = ready_chunk();  // made outside the lock: it may wait for fresh pages
    if (!chunk) return;
    std::lock_guard guard(lock_);
    // A write-out on another thread may have given chunks back meanwhile; a spare one is freed after
    // the lock.
    if (reserve_.missing() > 0) reserve_.put(std::move(chunk));
  }
}

}  // namespace veltro::audio
