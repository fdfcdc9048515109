#pragma once
#include <string_view>

namespace veltro::notifications {

// Any thread. Writes "[veltro] " + text as one line to standard error in a single write, so lines of
// concurrent writers never interleave.
void log_line(std::string_view text);

}  // namespace veltro::notifications
