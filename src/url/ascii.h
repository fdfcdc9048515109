#pragma once
// The URL Standard's ASCII classes, for the host parser's bytes and the URL parser's code points alike.

namespace veltro::url {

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

}  // namespace veltro::url
