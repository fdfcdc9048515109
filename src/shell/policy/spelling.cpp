/*
 * Reduces locale names to distinct language tags, keeping the order of their first appearance.
 */
#include "shell/policy/spelling.h"

#include <algorithm>

namespace veltro::shell {

std::vector<std::string> spelling_languages(std::span<const std::string> locale_names) {
  std::vector<std::string> languages;
  for (const auto& name : locale_names) {
    auto language = name.substr(0, name.find_first_of(".@"));
    // Tested after the cut, so that "C.UTF-8" is dropped like "C".
    if (language.empty() || language == "C" || language == "POSIX") continue;
    if (std::ranges::find(languages, language) == languages.end()) languages.push_back(std::move(language));
  }
  return languages;
}

}  // namespace veltro::shell
