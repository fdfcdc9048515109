#pragma once
// ASCII classes and case folding, the same whatever the locale: for URL parsers' bytes and code points
// alike, schemes, hosts and header names.
#include <string>
#include <string_view>

namespace veltro {

template <class C>
constexpr bool is_ascii_digit(C c) {
  return c >= '0' && c <= '9';
}
template <class C>
constexpr bool is_ascii_alpha(C c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
template <class C>
constexpr bool is_ascii_hex_digit(C c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
template <class C>
constexpr C ascii_lower(C c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + 32) : c;
}
template <class C>
constexpr C ascii_upper(C c) {
  return (c >= 'a' && c <= 'z') ? static_cast<C>(c - 32) : c;
}

// The text with A to Z lowered; every other byte, UTF-8 included, stays.
inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Equal once A to Z are lowered on both sides.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace veltro
