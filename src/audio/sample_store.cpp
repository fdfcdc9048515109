#include "audio/sample_store.h"

#include <cstring>
#include <new>

namespace veltro::audio {

bool SampleStore::prepare_table() noexcept {
  if (table_) return true;
  // Value-initialised: every entry is written now, on a thread that may wait for fresh pages.
  table_.reset(new (std::nothrow) Chunk[max_chunks]());
  return table_ != nullptr;
}

SampleStore SampleStore::on_disk(std::size_t size) {
  SampleStore store;
  if (size == 0 || !store.prepare_table()) return store;
  store.size_ = store.capacity_ = std::min(size, max_samples);
  store.chunk_count_ = (store.size_ + chunk_samples - 1) / chunk_samples;
  return store;
}

bool SampleStore::add_chunk() noexcept {
  if (truncated_ || size_ >= max_samples || !prepare_table()) {
    truncated_ = true;
    return false;
  }
  // Left uninitialised when allocated here: every sample is written before it can be read.
  Chunk chunk = reserve_ != nullptr ? reserve_->take() : nullptr;
  if (!chunk) chunk.reset(new (std::nothrow) float[chunk_samples]);
  if (!chunk) {
    truncated_ = true;
    return false;
  }
  table_[chunk_count_++] = std::move(chunk);
  capacity_ = std::min(capacity_ + chunk_samples, max_samples);
  return true;
}

void SampleStore::copy_to(std::size_t first, std::span<float> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t index = first + done;
    const std::size_t offset = index % chunk_samples;
    const std::size_t count = std::min(chunk_samples - offset, out.size() - done);
    std::memcpy(out.data() + done, table_[index / chunk_samples].get() + offset, count * sizeof(float));
    done += count;
  }
}

}  // namespace veltro::audio
