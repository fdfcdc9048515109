#pragma once
#include <string>
#include <string_view>

namespace veltro {

// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD (maximal subparts, as the
// WHATWG and Unicode recommend). Valid input comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace veltro
