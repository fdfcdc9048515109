/*
 * Builds status lines for HTTP codes and trims Unicode white space from UTF-8 text. Both jobs work
 * without shared state. Trimming measures one character at a time at either end, so a character of
 * several bytes is removed whole or not at all.
 */
#include "upload/http_status.h"

#include <array>
#include <utility>

namespace veltro::upload {
namespace {

// The size must match the number of entries: too small does not compile, and too large adds
// entries with code 0 and an empty phrase, which code 0 would then match.
constexpr std::array<std::pair<long, std::string_view>, 61> reason_phrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

// Length of the White_Space character at the start of `text`, 0 when there is none.
std::size_t leading_space_length(std::string_view text) {
  // These are compared as UTF-8 bytes: U+0085 and U+00A0 take two bytes, the others three.
  static constexpr std::array<std::string_view, 19> multi_byte{
      "\u3000", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
      "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F"};
  if (text.empty()) return 0;
  char c = text.front();
  // The range from tab to carriage return also covers line feed, vertical tab and form feed.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (auto space : multi_byte) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

// Length of the White_Space character at the end of `text`, 0 when there is none.
std::size_t trailing_space_length(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so the walk back passes them and then takes
  // in the lead byte. For "a" followed by C2 A0 it passes A0, stops at C2 and leaves a two-byte
  // character to test.
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) --start;
  std::string_view last = text.substr(start);
  // The space must fill the whole tail: a blank followed by a stray continuation byte measures 1
  // of 2 and is kept. Empty text gives 0.
  return leading_space_length(last) == last.size() ? last.size() : 0;
}

}  // namespace

// The code is kept even when no phrase is known: 404 gives "404 Not Found", 299 gives "299
// <unknown status code>".
std::string status_line(long code) {
  std::string line = std::to_string(code) + " ";
  for (const auto& [known, phrase] : reason_phrases) {
    if (known == code) return line + std::string(phrase);
  }
  return line + "<unknown status code>";
}

// Each loop ends when the measured length is 0, which is also the answer for empty text, so input
// made only of spaces ends as an empty view. The result points into the caller's characters and is
// valid only as long as they are.
std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = leading_space_length(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
  return text;
}

}  // namespace veltro::upload
