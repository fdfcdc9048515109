#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltro {

// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD (maximal subparts, as the
// WHATWG and Unicode recommend). Valid input comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

// The offset of the first byte that does not begin a valid UTF-8 sequence; nothing for valid UTF-8.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// The code points of bytes read as UTF-8, each invalid sequence read as U+FFFD as above.
std::u32string decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace veltro
