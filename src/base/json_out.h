#pragma once
// Compact JSON for command results; objects are written with their keys in a fixed order.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltro::json {

// A JSON string literal of UTF-8 text.
std::string quote(std::string_view text);
// A JSON array of numbers from 0 to 255.
std::string byte_array(std::span<const std::uint8_t> bytes);
// A JSON array of string literals.
std::string string_array(const std::vector<std::string>& texts);

namespace detail {
// `open`, what `write` makes of each item with commas between, `close`.
template <class Items, class Write>
std::string enclosed(char open, const Items& items, Write write, char close) {
  std::string out(1, open);
  for (const auto& item : items) {
    if (out.size() > 1) out += ',';
    out += write(item);
  }
  return out + close;
}

// A number, not a boolean or a character.
template <class T>
concept integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;
}  // namespace detail

// A JSON array of what `write` makes of each item (the item's JSON text).
template <class Items, class Write>
std::string array_of(const Items& items, Write write) {
  return detail::enclosed('[', items, write, ']');
}
// Shortest decimal that reads back as the same float, ".0" kept on whole numbers; null for NaN/inf.
std::string number(float value);
std::string number(std::uint64_t value);
inline std::string boolean(bool value) { return value ? "true" : "false"; }
inline constexpr std::string_view null = "null";

// A member's value in a JSON object. Booleans, integers, floats (as `number` writes them) and nullptr (null)
// are written as they are given; a string must say what it is: text() to quote, or raw() JSON already written.
// Each of the first takes its exact type only, so that no pointer passes for a boolean nor a double for a float.
class Value {
 public:
  template <std::same_as<bool> Bool>
  Value(Bool value) : written_(boolean(value)) {}
  template <detail::integer Integer>
  Value(Integer value) : written_(std::to_string(value)) {}
  template <std::same_as<float> Float>
  Value(Float value) : written_(number(value)) {}
  Value(std::nullptr_t) : written_(null) {}

  const std::string& written() const { return written_; }

 private:
  explicit Value(std::string written) : written_(std::move(written)) {}
  friend Value text(std::string_view utf8);
  friend Value raw(std::string json);

  std::string written_;
};
// UTF-8 text, written as a JSON string literal.
inline Value text(std::string_view utf8) { return Value(quote(utf8)); }
// JSON text already written (an object, an array, a number ...), put in as it is.
inline Value raw(std::string json) { return Value(std::move(json)); }

struct Member {
  std::string key;
  Value value;
};
// A JSON object of the members in their order; keys are quoted as text.
std::string object(std::span<const Member> members);
inline std::string object(std::initializer_list<Member> members) {
  return object(std::span(members.begin(), members.size()));
}

// A recording file as the page knows it: {"path":...,"size":...}.
inline std::string recording_file(std::string_view path, std::uint64_t size) {
  return object({{"path", text(path)}, {"size", size}});
}

}  // namespace veltro::json
