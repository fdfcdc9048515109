// Positions from the tables against the division they stand for, bit for bit, around every change
// of bit width of the whole part and far into a long recording.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "audio/resample_positions.h"

namespace veltro::audio {
namespace {

struct Expected {
  std::size_t whole;
  float fraction;
};

Expected divided(std::uint32_t system_rate, std::uint32_t mic_rate, std::size_t i) {
  const double p = static_cast<double>(system_rate) * static_cast<double>(i) / mic_rate;
  const double whole = std::floor(p);
  return {static_cast<std::size_t>(whole), static_cast<float>(p - whole)};
}

// Output indices to check: the start, both sides of each point where the whole part gains a bit,
// and the end of an hour at 48 kHz.
std::vector<std::size_t> starts(std::uint32_t system_rate, std::uint32_t mic_rate) {
  std::vector<std::size_t> out{0, 48000 * 3600 - 3000};
  for (int width = 1; width < 32; ++width) {
    const double i = std::ldexp(static_cast<double>(mic_rate), width) / system_rate;
    out.push_back(static_cast<std::size_t>(i) - std::min<std::size_t>(static_cast<std::size_t>(i), 1500));
  }
  return out;
}

TEST(ResamplePositions, MatchTheDivisionExactly) {
  struct Rates {
    std::uint32_t system_rate;
    std::uint32_t mic_rate;
  };
  // Common pairs, both directions; pairs whose remainders repeat only after many outputs; a pair
  // too long for a table, divided directly.
  for (const Rates r : {Rates{48000, 44100}, Rates{44100, 48000}, Rates{48000, 16000}, Rates{16000, 48000},
                        Rates{48000, 48000}, Rates{96000, 44100}, Rates{48000, 8000}, Rates{22050, 48000},
                        Rates{48000, 47999}, Rates{44100, 7}, Rates{3, 1}, Rates{48000, 1'000'003}}) {
    for (const std::size_t first : starts(r.system_rate, r.mic_rate)) {
      constexpr std::size_t count = 3000;
      ResamplePositions positions(r.system_rate, r.mic_rate, first + count);
      std::vector<std::size_t> whole(count);
      std::vector<float> fraction(count);
      // In uneven pieces, so that pieces start anywhere within a period.
      for (std::size_t done = 0; done < count; done += 777) {
        const std::size_t n = std::min<std::size_t>(777, count - done);
        positions.fill(first + done, std::span(whole).subspan(done, n), std::span(fraction).subspan(done, n));
      }
      for (std::size_t n = 0; n < count; ++n) {
        const Expected e = divided(r.system_rate, r.mic_rate, first + n);
        ASSERT_EQ(whole[n], e.whole) << r.system_rate << "/" << r.mic_rate << " at " << first + n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fraction[n]), std::bit_cast<std::uint32_t>(e.fraction))
            << r.system_rate << "/" << r.mic_rate << " at " << first + n;
        ASSERT_EQ(positions.whole_at(first + n), e.whole);
      }
    }
  }
}

}  // namespace
}  // namespace veltro::audio
