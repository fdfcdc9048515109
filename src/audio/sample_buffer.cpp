#include "audio/sample_buffer.h"

#include <cstring>
#include <new>

namespace veltro::audio {

bool SampleStore::add_chunk() {
  if (truncated_ || size_ >= max_samples) {
    truncated_ = true;
    return false;
  }
  // The pointer table is reserved for the largest recording at once, so it never reallocates
  // inside a capture callback either; untouched pages of it cost nothing.
  if (chunks_.capacity() < max_chunks) {
    try {
      chunks_.reserve(max_chunks);
    } catch (const std::bad_alloc&) {
      truncated_ = true;
      return false;
    }
  }
  // Left uninitialised: every sample is written before it can be read.
  float* chunk = new (std::nothrow) float[chunk_samples];
  if (chunk == nullptr) {
    truncated_ = true;
    return false;
  }
  chunks_.emplace_back(chunk);
  capacity_ = std::min(capacity_ + chunk_samples, max_samples);
  return true;
}

void SampleStore::copy_to(std::size_t first, std::span<float> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t index = first + done;
    const std::size_t offset = index % chunk_samples;
    const std::size_t count = std::min(chunk_samples - offset, out.size() - done);
    std::memcpy(out.data() + done, chunks_[index / chunk_samples].get() + offset, count * sizeof(float));
    done += count;
  }
}

}  // namespace veltro::audio
