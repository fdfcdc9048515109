#pragma once
// Operating-system failures as the page reads them.
#include <string>

namespace veltro {

// Any thread. "<system message> (os error N)".
std::string os_error_text(int error_number);

}  // namespace veltro
