#pragma once
// The one way the program writes to its log (standard error).
#include <string_view>

namespace veltro {

// Any thread. Writes the text and a newline in a single write, so lines of concurrent writers never
// interleave.
void write_log_line(std::string_view line);

// Any thread. "[veltro] " + text, as one line.
void log_line(std::string_view text);

}  // namespace veltro
