#pragma once
// The languages text fields are checked in: the user's own, as the locale settings list them.
#include <span>
#include <string>
#include <vector>

namespace veltro::shell {

// Any thread. The language tags of `locale_names` ("de_CH.UTF-8@euro" -> "de_CH"), in order, each once,
// without "C" and "POSIX", which name no language.
std::vector<std::string> spelling_languages(std::span<const std::string> locale_names);

}  // namespace veltro::shell
