#pragma once
// Compact JSON for command results; objects are written with their keys in a fixed order.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltro::json {

// A JSON string literal of UTF-8 text.
std::string quote(std::string_view text);
// A JSON array of numbers from 0 to 255.
std::string byte_array(std::span<const std::uint8_t> bytes);
// A JSON array of string literals.
std::string string_array(const std::vector<std::string>& texts);
// A JSON array of what `write` makes of each item (the item's JSON text).
template <class Items, class Write>
std::string array_of(const Items& items, Write write) {
  std::string out = "[";
  for (const auto& item : items) {
    if (out.size() > 1) out += ',';
    out += write(item);
  }
  return out + "]";
}
// Shortest decimal that reads back as the same float, ".0" kept on whole numbers; null for NaN/inf.
std::string number(float value);
std::string number(std::uint64_t value);
inline std::string boolean(bool value) { return value ? "true" : "false"; }
inline constexpr std::string_view null = "null";
// A recording file as the page knows it: {"path":...,"size":...}.
inline std::string recording_file(std::string_view path, std::uint64_t size) {
  return "{\"path\":" + quote(path) + ",\"size\":" + number(size) + "}";
}

}  // namespace veltro::json
