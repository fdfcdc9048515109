#pragma once
// The strict check of a command's argument text, which also reads the byte arrays in the compact form
// every page sends, so that decoding a large upload body needs no second pass.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltro::app {

// What the check noted on the way, for the key reader. Offsets count from the start of the text.
struct JsonOutline {
  // Byte arrays read in the compact form, by the offset of their '[' (values of the top object).
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> plain_arrays;
  // The top object's keys as written (between the quotes) with the offsets of their values, in order.
  std::vector<std::pair<std::string_view, std::size_t>> top_keys;

  // The byte array read for the value at `offset`, handed out once; none if there is none (left).
  std::optional<std::vector<std::uint8_t>> take_array(std::size_t offset);
};

// Whether `json` is one well-formed JSON value (RFC 8259): nothing, or the first fault ("REASON at
// byte N", also "invalid UTF-8 at byte N"). At least 64 readable bytes must follow the text (a padded string's
// zeroed padding). Fills `outline` afresh.
std::optional<std::string> check_json(std::string_view json, JsonOutline& outline);

// The compact form every page sends: integers 0 to 255 without sign, fraction, exponent, leading
// zero or spaces, separated by commas; none for anything else, which the general path reads, accepting
// spacing and naming the fault. `text` starts at the array's '[', which follows the field's key, and is
// followed by at least 64 readable bytes; `close` is set to the first ']' after it.
std::optional<std::vector<std::uint8_t>> plain_byte_array(std::string_view text, const char*& close);

}  // namespace veltro::app
