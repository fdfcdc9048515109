#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace veltro {
namespace {

// Only A to Z fold. Bytes 0x20 apart that are not letters stay apart (a header line "Location\x1a" is
// no Location header), and so does anything above ASCII.
TEST(Ascii, FoldsTheCaseOfLettersOnly) {
  const struct {
    std::string_view text, prefix;
    bool starts_with;
  } cases[] = {
      {"Location: /a\r\n", "location:", true},
      {"LOCATION:/a", "location:", true},
      {"location:", "location:", true},
      {"Location\x1a /a", "location:", false},
      {"Locatio", "location:", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.prefix), c.starts_with) << c.text;
    EXPECT_EQ(equals_ignoring_ascii_case(c.text.substr(0, c.prefix.size()), c.prefix), c.starts_with) << c.text;
  }
  EXPECT_FALSE(equals_ignoring_ascii_case("location:", "location: "));
  EXPECT_EQ(ascii_lowercase("VeLtRo-App.EXAMPLE:@[`{ \xC3\x89"), "veltro-app.example:@[`{ \xC3\x89");
}

}  // namespace
}  // namespace veltro
