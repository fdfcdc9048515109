/*
 * Checks, repairs, decodes and encodes UTF-8. valid_sequence judges one sequence at a time and the
 * three readers share it, so they agree on which bytes are valid. The two that replace bad input
 * step over it by the length valid_sequence reports; first_invalid_utf8 stops there instead.
 * append_utf8 goes the other way and checks nothing.
 */
#include "base/utf8.h"

#include <cstdint>

namespace veltro {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr char32_t replacement_code_point = 0xFFFD;

// Length of the valid sequence starting at text[i], or 0 with `bad` set to the length of the maximal
// invalid subpart to replace.
std::size_t valid_sequence(std::string_view text, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  // A failure skips at least one byte, which keeps the callers' loops moving.
  bad = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  // C0 and C1 could only begin overlong forms of ASCII, so they fail in the last branch along with
  // stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A second byte below A0 would make an overlong form; after ED, one above 9F would encode a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Below 90 is overlong again; after F4, anything above 8F would pass U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const std::uint8_t next = byte(i + k);
    if (next < low || next > high) return 0;
    // The lead byte narrows the range of the second byte only.
    low = 0x80;
    high = 0xBF;
    // In E2 82 41 the 82 fits, so bad becomes 2; 41 then fails, and the caller replaces two bytes
    // with one mark and reads 41 as a letter.
    bad = k + 1;
  }
  return length;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    if (const std::size_t n = valid_sequence(bytes, i, bad)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(replacement);
      i += bad;
    }
  }
  return out;
}

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) {
      out += replacement_code_point;
      i += bad;
      continue;
    }
    // The lead byte's payload bits, then six from each continuation byte.
    constexpr std::uint8_t lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // E2 82 AC starts as 2, then becomes 0x82 and finally 0x20AC.
    char32_t c = static_cast<std::uint8_t>(bytes[i]) & lead_bits[n];
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<std::uint8_t>(bytes[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace veltro
