#pragma once
#include <string_view>

namespace veltro {

// For conditions ordinary input cannot reach (a thread that cannot be started): writes one line to
// standard error and ends the process with status 101. Any thread.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace veltro
