#include "base/json_out.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace veltro {
namespace {

TEST(JsonOut, WritesFloatsAsShortestRoundTrip) {
  const struct {
    float value;
    std::string text;
  } cases[] = {
      {0.25f, "0.25"},
      {0.0f, "0.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {0.6f, "0.6"},
      {1e-5f, "0.00001"},
      {0.33333334f, "0.33333334"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::number(c.value), c.text);
}

TEST(JsonOut, WritesBytesAsNumbers) {
  const struct {
    std::vector<std::uint8_t> bytes;
    std::string text;
  } cases[] = {
      {{}, "[]"},
      {{0}, "[0]"},
      {{9, 10, 99, 100, 101, 109, 110, 255}, "[9,10,99,100,101,109,110,255]"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::byte_array(c.bytes), c.text);
}

TEST(JsonOut, EscapesStrings) { EXPECT_EQ(json::quote("a\"b\\c\n\x01 é"), "\"a\\\"b\\\\c\\n\\u0001 é\""); }

}  // namespace
}  // namespace veltro
