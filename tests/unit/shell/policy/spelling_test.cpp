// The user's languages for spell checking, from the locale names GLib lists.
#include "shell/policy/spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltro::shell {
namespace {

TEST(Spelling, LocaleNamesBecomeLanguageTagsInOrder) {
  const std::vector<std::string> names = {"de_CH.UTF-8@euro", "de_CH.UTF-8", "de_CH@euro", "de_CH", "de.UTF-8", "de",
                                          "en_US.UTF-8",      "en_US",       "C.UTF-8",    "C",     "POSIX"};
  EXPECT_EQ(spelling_languages(names), (std::vector<std::string>{"de_CH", "de", "en_US"}));
  EXPECT_TRUE(spelling_languages(std::vector<std::string>{"C"}).empty());
}

}  // namespace
}  // namespace veltro::shell
