/*
 * Compares the JSON text written for numbers, byte arrays, strings and objects with exact expected
 * strings. Objects are built from key and value pairs, keep the order given and nest by passing
 * finished JSON through raw(). The static assertions check at compile time which types may become
 * a value without being wrapped.
 */
#include "base/json_out.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace veltro {
namespace {

// Whole numbers keep a ".0", small ones are written without an exponent, and NaN and infinity
// become null because JSON has no number for them.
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

// The values sit on both sides of each change in digit count, 9 to 10 and 99 to 100, and end at
// the largest byte.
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

// A string is a value only as text() or raw(): one left bare does not compile, so none is quoted by mistake
// (or left unquoted).
static_assert(!std::is_convertible_v<std::string, json::Value>);
static_assert(!std::is_convertible_v<std::string_view, json::Value>);
// A pointer converts to bool by itself and bool is an accepted value, so a bare literal could
// otherwise come out as true.
static_assert(!std::is_convertible_v<const char*, json::Value>);
// Widening 0.1f to double would need many more digits to round-trip, so only float is taken.
static_assert(!std::is_convertible_v<double, json::Value>);

// Keys are escaped like text. The size is the largest 64-bit unsigned value, which a signed
// integer or a double could not hold exactly.
TEST(JsonOut, WritesObjects) {
  const struct {
    std::string written;
    std::string text;
  } cases[] = {
      {json::object({}), "{}"},
      {json::object({{"name", json::text("a\"b\\c\n\x01 é")}}), R"({"name":"a\"b\\c\n\u0001 é"})"},
      {json::object({{"say \"hi\"", json::text("")}}), R"({"say \"hi\"":""})"},
      {json::object({{"text", json::text("[1]")}, {"list", json::raw("[1]")}}), R"({"text":"[1]","list":[1]})"},
      {json::object({{"inner", json::raw(json::object({{"x", 1}, {"y", -2}}))}, {"empty", json::raw("{}")}}),
       R"({"inner":{"x":1,"y":-2},"empty":{}})"},
      {json::object({{"size", std::uint64_t{18446744073709551615u}}, {"index", std::size_t{0}}}),
       R"({"size":18446744073709551615,"index":0})"},
      {json::object({{"scale", 2.0f}, {"level", 0.1f}, {"nan", std::numeric_limits<float>::quiet_NaN()}}),
       R"({"scale":2.0,"level":0.1,"nan":null})"},
      {json::object({{"yes", true}, {"no", false}, {"none", nullptr}}), R"({"yes":true,"no":false,"none":null})"},
      {json::recording_file("/tmp/a b.wav", 44), R"({"path":"/tmp/a b.wav","size":44})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.text);
}

TEST(JsonOut, WritesObjectsOfMembersGatheredBefore) {
  std::vector<json::Member> members{{"menu", 3}, {"item", json::text("open")}};
  EXPECT_EQ(json::object(members), R"({"menu":3,"item":"open"})");
  // The same vector is written twice, so the first call must leave its members intact.
  members.push_back({"checked", true});
  EXPECT_EQ(json::object(members), R"({"menu":3,"item":"open","checked":true})");
}

}  // namespace
}  // namespace veltro
