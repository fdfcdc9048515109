#include "audio/resample_positions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace veltro::audio {
namespace {

// Longest period worth a table (a quarter of a megabyte per bit width); common rate pairs repeat
// within a few hundred outputs.
constexpr std::size_t longest_period = std::size_t{1} << 15;
// Products of a rate and an output index stay below this, so that they and the numerators the
// tables divide are exact in double precision.
constexpr std::uint64_t exact_limit = std::uint64_t{1} << 51;

// The whole part of a non-negative position: a truncating conversion.
std::size_t whole_part(double p) { return static_cast<std::size_t>(p); }

}  // namespace

ResamplePositions::ResamplePositions(std::uint32_t system_rate, std::uint32_t mic_rate, std::size_t outputs)
    : system_rate_(system_rate), mic_rate_(mic_rate), system_rate_units_(system_rate), mic_rate_units_(mic_rate) {
  if (system_rate == 0 || mic_rate == 0) return;
  const std::uint64_t common = std::gcd(system_rate_units_, mic_rate_units_);
  const std::uint64_t period = mic_rate_units_ / common;
  if (period > longest_period || outputs >= exact_limit / system_rate_units_) return;
  period_ = period;
  step_ = system_rate_units_ / common;
  quotient_.resize(period_);
  remainder_.resize(period_);
  for (std::size_t j = 0; j < period_; ++j) {
    quotient_[j] = static_cast<std::uint32_t>(system_rate_units_ * j / mic_rate_units_);
    remainder_[j] = static_cast<std::uint32_t>(system_rate_units_ * j % mic_rate_units_);
  }
  whole_offset_.resize(period_);
  fraction_.resize(period_);
}

double ResamplePositions::divided(std::size_t i) const { return system_rate_ * static_cast<double>(i) / mic_rate_; }

std::size_t ResamplePositions::whole_at(std::size_t i) const { return whole_part(divided(i)); }

void ResamplePositions::divide_each(std::size_t first, std::span<std::size_t> whole, std::span<float> fraction) const {
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const double p = divided(first + n);
    whole[n] = whole_part(p);
    fraction[n] = static_cast<float>(p - static_cast<double>(whole[n]));
  }
}

// For q = 0 the position is r / mic_rate itself. For q of bit width w >= 1 it is q + d, where
// 2^(w-1) + d is the double nearest to 2^(w-1) + r / mic_rate: below 2^51 both sums have the same
// spacing, which divides q, so they round alike, ties included.
void ResamplePositions::use_bit_width(int width) {
  width_ = width;
  const double low = width == 0 ? 0.0 : std::ldexp(1.0, width - 1);
  for (std::size_t j = 0; j < period_; ++j) {
    const double d = (low * mic_rate_ + remainder_[j]) / mic_rate_ - low;
    const bool whole_sample = d >= 1.0;
    whole_offset_[j] = quotient_[j] + std::uint32_t{whole_sample};
    fraction_[j] = static_cast<float>(whole_sample ? d - 1.0 : d);
  }
}

void ResamplePositions::fill(std::size_t first, std::span<std::size_t> whole, std::span<float> fraction) {
  if (period_ == 0) return divide_each(first, whole, fraction);
  for (std::size_t n = 0; n < whole.size();) {
    const std::size_t i = first + n;
    std::size_t j = i % period_;
    std::size_t base = i / period_ * step_;
    const int width = std::bit_width(base + quotient_[j]);
    if (width != width_) use_bit_width(width);
    // The first output whose q is one bit wider: system_rate * i >= 2^width * mic_rate.
    const std::uint64_t wider =
        ((std::uint64_t{1} << width) * mic_rate_units_ + system_rate_units_ - 1) / system_rate_units_;
    const std::size_t end = std::min<std::uint64_t>(whole.size(), wider - first);
    while (n < end) {
      const std::size_t run = std::min(end - n, period_ - j);
      for (std::size_t x = 0; x < run; ++x) {
        whole[n + x] = base + whole_offset_[j + x];
        fraction[n + x] = fraction_[j + x];
      }
      n += run;
      j += run;
      if (j == period_) {
        j = 0;
        base += step_;
      }
    }
  }
}

}  // namespace veltro::audio
