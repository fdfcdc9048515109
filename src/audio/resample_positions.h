#pragma once
// Where the output samples of the resampled meeting track fall in the meeting track. Output i lies at
// p = system_rate * i / mic_rate, divided in double precision, and reads meeting sample floor(p) and
// the fraction p - floor(p) in single precision.
//
// One division per output sample would cost more than the rest of Stop together, so the positions
// come from a table instead, with exactly the same results. Write system_rate * i = q * mic_rate + r:
// the remainders r repeat every `period` outputs, and the double nearest to q + r / mic_rate is q plus
// the remainder's fraction rounded to the spacing of doubles near q, which is the same for every q
// with the same bit width. So one table per bit width of q, of one period, holds every position.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veltro::audio {

class ResamplePositions {
 public:
  // `outputs` is how many output samples will be asked for.
  ResamplePositions(std::uint32_t system_rate, std::uint32_t mic_rate, std::size_t outputs);

  // The meeting sample that output i reads first: floor(p).
  std::size_t whole_at(std::size_t i) const;

  // floor(p) and p - floor(p) of outputs [first, first + whole.size()); both spans have that size.
  void fill(std::size_t first, std::span<std::size_t> whole, std::span<float> fraction);

 private:
  // The position of output i by the division itself.
  double divided(std::size_t i) const;
  void divide_each(std::size_t first, std::span<std::size_t> whole, std::span<float> fraction) const;
  void use_bit_width(int width);

  double system_rate_;
  double mic_rate_;
  std::uint64_t system_rate_units_;
  std::uint64_t mic_rate_units_;
  // Outputs after which the remainders repeat, and how many meeting samples q advances meanwhile;
  // a period of 0 means there is no table and every position is divided.
  std::size_t period_ = 0;
  std::size_t step_ = 0;
  std::vector<std::uint32_t> quotient_;   // q of output j within a period
  std::vector<std::uint32_t> remainder_;  // r of output j within a period
  // The table for q of bit width width_: whole-part offset (q's share, plus one where the fraction
  // rounds up to a whole sample) and fraction, per output within a period.
  int width_ = -1;
  std::vector<std::uint32_t> whole_offset_;
  std::vector<float> fraction_;
};

}  // namespace veltro::audio
