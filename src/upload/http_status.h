#pragma once
#include <string>
#include <string_view>

namespace veltro::upload {

// "403 Forbidden": the code and its reason phrase from the IANA registry, or "<unknown status code>".
std::string status_line(long code);

// Unicode White_Space removed at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace veltro::upload
