#include "base/redact.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"

namespace veltro {
namespace {

constexpr std::array<std::string_view, 4> secret_headers = {
    "cookie:", "set-cookie:", "authorization:", "proxy-authorization:"};

// Typographic quotes, as GLib puts them around names in its messages: “ ” ‘ ’ in UTF-8.
constexpr std::array<std::string_view, 4> typographic_quotes = {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x98",
                                                                "\xE2\x80\x99"};

// Words end where an address cannot go on: white space and the quotes and brackets that enclose one. The
// length of the mark that ends a word at `text`'s start, or 0.
std::size_t word_end_at(std::string_view text) {
  if (text.empty()) return 0;
  if (std::string_view(" \t\n\r\"'<>`").find(text.front()) != std::string_view::npos) return 1;
  for (std::string_view quote : typographic_quotes)
    if (text.starts_with(quote)) return quote.size();
  return 0;
}

bool is_scheme_char(char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.'; }

// "scheme:" followed by something, or an absolute path.
bool is_address(std::string_view word) {
  if (word.starts_with('/')) return true;
  if (word.empty() || !is_ascii_alpha(word.front())) return false;
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos || colon + 1 == word.size()) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char);
}

// Where the user information of an address with an authority ends (at its "@"), writing what comes before
// it and the marker; 0 when it has none.
std::size_t redact_user_info(std::string_view word, std::string& out) {
  const std::size_t slashes = word.find(':');
  if (slashes == std::string_view::npos || !word.substr(slashes).starts_with("://")) return 0;
  const std::size_t host = slashes + 3;
  const std::size_t authority_end = std::min(word.find_first_of("/?#", host), word.size());
  const std::size_t at = word.substr(host, authority_end - host).rfind('@');
  if (at == std::string_view::npos) return 0;
  out += word.substr(0, host);
  out += redacted;
  return host + at;
}

// A query or fragment: its mark, and the marker in place of what follows it.
void redact_part(std::string_view part, std::string& out) {
  out += part.front();
  if (part.size() > 1) out += redacted;
}

void redact_word(std::string_view word, std::string& out) {
  constexpr auto none = std::string_view::npos;
  // An address in brackets: "(https://...)".
  const std::size_t opening = std::min(word.find_first_not_of("([{"), word.size());
  out += word.substr(0, opening);
  word.remove_prefix(opening);
  const bool address = is_address(word);
  const std::size_t rest = address ? redact_user_info(word, out) : 0;
  const std::size_t query = word.find('?', rest);
  const std::size_t fragment = address ? word.find('#', rest) : none;
  const bool hide_query = query != none && (address || word.find('=', query) != none);
  const std::size_t cut = hide_query ? std::min(query, fragment) : fragment;
  if (cut == none) {
    out += word.substr(rest);
    return;
  }
  out += word.substr(rest, cut - rest);
  if (hide_query && query < fragment) redact_part(word.substr(query, fragment - query), out);
  if (fragment != none) redact_part(word.substr(fragment), out);
}

// The length of a secret header name at `text`'s start (after a word boundary), or 0.
std::size_t secret_header_at(std::string_view text) {
  for (std::string_view name : secret_headers)
    if (starts_with_ignoring_ascii_case(text, name)) return name.size();
  return 0;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t mark = word_end_at(text.substr(i)); mark != 0) {
      out += text.substr(i, mark);
      i += mark;
      continue;
    }
    if (const std::size_t header = secret_header_at(text.substr(i)); header != 0) {
      out += text.substr(i, header);
      i += header;
      const std::size_t line_end = std::min(text.find('\n', i), text.size());
      const std::size_t value = text.find_first_not_of(' ', i);
      if (value < line_end) {
        out += text.substr(i, value - i);
        out += redacted;
      }
      i = line_end;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && word_end_at(text.substr(end)) == 0) ++end;
    redact_word(text.substr(i, end - i), out);
    i = end;
  }
  return out;
}

}  // namespace veltro
