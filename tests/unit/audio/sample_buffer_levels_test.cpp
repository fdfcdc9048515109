// Chunked sample storage, the chunk thread and the level meter.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/levels.h"
#include "audio/sample_buffer.h"
#include "eventually.h"

namespace veltro::audio {
namespace {

// Sizes below are built from the real chunk length, so the tests keep hitting its boundaries if it
// changes. The AcrossChunks case also needs it to be at least 4000, because chunk + 4000 - 8000 is
// unsigned and would wrap.
constexpr std::size_t chunk = SampleStore::chunk_samples;

// Holds the lock for the whole batch and appends to what is already stored, with i starting at 0
// on each call. The value argument is a plain function pointer, so a lambda passed here can't
// capture.
void fill(SampleBuffer& buffer, std::size_t count, float (*value)(std::size_t)) {
  buffer.with_lock([&](SampleStore& store) {
    for (std::size_t i = 0; i < count; ++i) store.push_back(value(i));
  });
}

// Whole numbers up to 2^24 are exact in a float, which is what lets the order checks compare with
// ==.
float index_value(std::size_t i) { return static_cast<float>(i); }

TEST(SampleStore, KeepsOrderAcrossChunkBoundaries) {
  SampleBuffer buffer;
  const std::size_t count = 2 * chunk + 5;
  fill(buffer, count, index_value);
  const SampleStore store = buffer.take();
  ASSERT_EQ(store.size(), count);
  EXPECT_FALSE(store.truncated());

  std::vector<std::size_t> span_sizes;
  std::size_t next = 0;
  bool in_order = true;
  store.for_each_span([&](std::span<const float> span) {
    span_sizes.push_back(span.size());
    // The next++ sits behind the &&, so after the first mismatch it stops counting and in_order
    // stays false: one failure instead of thousands.
    for (float v : span) in_order = in_order && v == static_cast<float>(next++);
  });
  EXPECT_TRUE(in_order);
  EXPECT_EQ(span_sizes, (std::vector<std::size_t>{chunk, chunk, 5}));

  std::vector<float> copied(10);
  // Five of the ten samples come from the end of the first chunk and five from the start of the
  // second.
  store.copy_to(chunk - 5, copied);
  for (std::size_t i = 0; i < copied.size(); ++i) EXPECT_EQ(copied[i], static_cast<float>(chunk - 5 + i));
  EXPECT_EQ(store[2 * chunk], static_cast<float>(2 * chunk));
}

TEST(SampleBuffer, TakeLeavesTheBufferEmptyAndLaterSamplesOut) {
  SampleBuffer buffer;
  fill(buffer, chunk + 1, index_value);
  const SampleStore taken = buffer.take();
  fill(buffer, 3, index_value);
  EXPECT_EQ(taken.size(), chunk + 1);
  EXPECT_EQ(buffer.take().size(), 3u);
  EXPECT_TRUE(buffer.take().empty());
}

TEST(SampleStore, MovedFromStoreIsEmpty) {
  SampleStore source;
  for (int i = 0; i < 3; ++i) source.push_back(1.0f);
  SampleStore moved(std::move(source));
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the state after a move is the point
  source.push_back(2.0f);
  EXPECT_EQ(source.size(), 1u);
  EXPECT_EQ(source[0], 2.0f);
  // Assignment replaces the one sample held here with the three moved in; appending would give 4.
  source = std::move(moved);
  EXPECT_EQ(source.size(), 3u);
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(SampleStore, AppendsTakeReadyChunksFromTheReserveTheStoreKeeps) {
  ChunkReserve reserve;
  Chunk ready(new float[chunk]);
  const float* const ready_memory = ready.get();
  reserve.put(std::move(ready));
  SampleStore store;
  store.draw_from(reserve);
  store = SampleStore();  // as at Stop: fresh samples move in, the reserve stays
  store.push_back(1.0f);
  EXPECT_EQ(store.in_chunk(0, 1).data(), ready_memory);
  EXPECT_EQ(reserve.missing(), ChunkReserve::capacity);
  EXPECT_TRUE(reserve.wanted.load());
}

// A sink whose round of writes does not end until the test lets it: a slow disk sync. It tells
// whether it was destroyed in the middle of one.
class StalledSink final : public TrackSink {
 public:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool stalled = false;
    bool let_go = false;
    bool destroyed_while_stalled = false;
  };
  explicit StalledSink(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~StalledSink() override {
    std::lock_guard guard(state_->lock);
    state_->destroyed_while_stalled = state_->stalled;
  }
  std::size_t write(std::span<const float> samples) override { return samples.size(); }
  void written() override {
    std::unique_lock guard(state_->lock);
    state_->stalled = true;
    state_->changed.notify_all();
    state_->changed.wait(guard, [&] { return state_->let_go; });
    state_->stalled = false;
  }

  // Waits until the chunk thread is inside written().
  static bool wait_until_stalled(State& state) {
    std::unique_lock guard(state.lock);
    return state.changed.wait_for(guard, std::chrono::seconds(10), [&] { return state.stalled; });
  }
  static void let_go(State& state) {
    std::lock_guard guard(state.lock);
    state.let_go = true;
    state.changed.notify_all();
  }

 private:
  std::shared_ptr<State> state_;
};

TEST(ChunkThread, OneBuffersSlowWriteOutHoldsUpNoOtherBuffer) {
  auto state = std::make_shared<StalledSink::State>();
  SampleBuffer slow;
  slow.keep_on_disk(std::make_unique<StalledSink>(state));
  ASSERT_TRUE(StalledSink::wait_until_stalled(*state));
  auto other = std::async(std::launch::async, [] { SampleBuffer made_and_gone; });
  EXPECT_TRUE(fakes::eventually([&] { return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  StalledSink::let_go(*state);
  other.get();
}

TEST(ChunkThread, RemovingABufferWaitsForItsWriteOut) {
  auto state = std::make_shared<StalledSink::State>();
  auto buffer = std::make_unique<SampleBuffer>();
  buffer->keep_on_disk(std::make_unique<StalledSink>(state));
  ASSERT_TRUE(StalledSink::wait_until_stalled(*state));
  auto destroyed = std::async(std::launch::async, [&] { buffer.reset(); });
  // Not a time bar: the destruction must not end before the write-out is let go, however long it takes.
  EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  StalledSink::let_go(*state);
  destroyed.get();
  EXPECT_FALSE(state->destroyed_while_stalled);
}

struct LevelCase {
  const char* name;
  std::size_t count;
  float (*value)(std::size_t);
  float rms;
};

class Levels : public testing::TestWithParam<LevelCase> {};

TEST_P(Levels, RmsOfTheNewestWindow) {
  SampleBuffer buffer;
  fill(buffer, GetParam().count, GetParam().value);
  // Summing 8000 squares in single precision drifts by a few units in the last place.
  EXPECT_NEAR(rms_last_window(buffer), GetParam().rms, 1e-5);
}

// An empty buffer must give 0, not the NaN of 0 / 0. In EightThousandthNewestCounts the window is
// indices 1 to 8000, so the mean square is 80 * 80 / 8000 = 0.8; a window one sample shorter would
// give 0.
INSTANTIATE_TEST_SUITE_P(
    Windows, Levels,
    testing::Values(LevelCase{"Empty", 0, index_value, 0.0f},
                    LevelCase{"SquareWave", 9000, [](std::size_t i) { return i % 2 ? 1.0f : -1.0f; }, 1.0f},
                    LevelCase{"Constant", 8000, [](std::size_t) { return 0.1f; }, 0.1f},
                    // Fewer than 8000 samples: all of them count (sqrt(0.5 * 0.25) with one loud and one quiet half).
                    LevelCase{"TenSamples", 10, [](std::size_t i) { return i < 5 ? 0.5f : 0.0f; }, std::sqrt(0.125f)},
                    // 8001 samples: the oldest, very loud one is outside the window.
                    LevelCase{"OldestIgnored", 8001, [](std::size_t i) { return i == 0 ? 100.0f : 0.5f; }, 0.5f},
                    // 8001 samples: the 8000th-newest, the only loud one, is the window's last.
                    LevelCase{"EightThousandthNewestCounts", 8001, [](std::size_t i) { return i == 1 ? 80.0f : 0.0f; },
                              std::sqrt(0.8f)},
                    // The window straddles the first chunk boundary; only the 8000 newest are 0.5.
                    LevelCase{"AcrossChunks", chunk + 4000,
                              [](std::size_t i) { return i >= chunk + 4000 - 8000 ? 0.5f : 1.0f; }, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Levels, SumsSquaresInIndexOrderInSinglePrecision) {
  SampleBuffer buffer;
  fill(buffer, 8000, [](std::size_t i) { return 0.001f * static_cast<float>(i % 97); });
  float sum = 0.0f;
  for (std::size_t i = 0; i < 8000; ++i) {
    const float v = 0.001f * static_cast<float>(i % 97);
    sum += v * v;
  }
  // The comparison is exact, so adding in another order or in double precision may round
  // differently and fail here.
  EXPECT_EQ(rms_last_window(buffer), std::sqrt(sum / 8000.0f));
}

TEST(MeterLevel, ScalesBySixAndCapsAtOne) {
  struct Case {
    float rms;
    float level;
  };
  // 0.2 * 6 is 1.2 and gets capped. NaN must come out as 1: std::min(1.0f, x) does that because
  // NaN < 1 is false, while std::min(x, 1.0f) would return the NaN.
  for (const Case c : {Case{0.0f, 0.0f}, Case{0.1f, 6.0f * 0.1f}, Case{1.0f, 1.0f}, Case{0.2f, 1.0f},
                       Case{std::numeric_limits<float>::quiet_NaN(), 1.0f}}) {
    EXPECT_EQ(meter_level(c.rms), c.level) << c.rms;
  }
}

}  // namespace
}  // namespace veltro::audio
