#include "base/json_out.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace veltro::json {

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else
          out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string byte_array(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(2 + bytes.size() * 4);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    const unsigned byte = bytes[i];
    if (byte >= 100) out += static_cast<char>('0' + byte / 100);
    if (byte >= 10) out += static_cast<char>('0' + byte / 10 % 10);
    out += static_cast<char>('0' + byte % 10);
  }
  out += ']';
  return out;
}

std::string string_array(const std::vector<std::string>& texts) {
  return array_of(texts, [](const std::string& text) { return quote(text); });
}

std::string number(float value) {
  if (!std::isfinite(value)) return "null";
  char digits[64];
  // The largest float takes 39 digits in fixed form and the tiniest about 50 characters, so 64 are
  // enough.
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
  std::string out(digits, end);
  // 3 comes out as "3" and becomes "3.0"; 0.5 stays.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string object(std::span<const Member> members) {
  return detail::enclosed(
      '{', members, [](const Member& member) { return quote(member.key) + ':' + member.value.written(); }, '}');
}

}  // namespace veltro::json
