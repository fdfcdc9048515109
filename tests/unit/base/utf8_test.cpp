#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>

namespace veltro {
namespace {

TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
    std::optional<std::size_t> first_invalid;
  } cases[] = {
      {"plain", "plain", std::nullopt},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xA4", "caf\xC3\xA9 \xF0\x9F\x8E\xA4", std::nullopt},
      {"a\xFF"
       "b",
       "a" + fffd + "b", 1},
      {"\xE2\x82", fffd, 0},  // truncated sequence: one replacement
      {"\xE2\x82"
       "A",
       fffd + "A", 0},
      {"\xC3\xA9\xE2\x82"
       "A",
       "\xC3\xA9" + fffd + "A", 2},                        // the offset is the invalid sequence's first byte
      {"\xED\xA0\x80", fffd + fffd + fffd, 0},             // surrogate: each byte
      {"\xC0\xAF", fffd + fffd, 0},                        // overlong
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 0},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(first_invalid_utf8(c.in), c.first_invalid) << c.in;
    // Decoding reads the same replacements: written out again, the code points give the same text.
    std::string encoded;
    for (char32_t code_point : decode_utf8(c.in)) append_utf8(encoded, code_point);
    EXPECT_EQ(encoded, c.out) << c.in;
  }
}

// Each length's smallest and largest code point, both ways.
TEST(Utf8, DecodesAndEncodesEachLength) {
  const struct {
    std::string bytes;
    char32_t code_point;
  } cases[] = {
      {std::string(1, '\0'), 0},
      {"\x7F", 0x7F},
      {"\xC2\x80", 0x80},
      {"\xDF\xBF", 0x7FF},
      {"\xE0\xA0\x80", 0x800},
      {"\xEF\xBF\xBF", 0xFFFF},
      {"\xF0\x90\x80\x80", 0x10000},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8(c.bytes), std::u32string(1, c.code_point)) << c.bytes;
    std::string encoded;
    append_utf8(encoded, c.code_point);
    EXPECT_EQ(encoded, c.bytes) << c.bytes;
  }
}

}  // namespace
}  // namespace veltro
