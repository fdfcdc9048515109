// Host parsing of the URL Standard for special schemes.
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "url/url.h"

namespace veltro::url {
namespace {

// Turns the raw host text of a URL into its serialised form, or fails with a reason. Text in
// brackets is parsed as IPv6 and written back in compressed form. Other text is percent-decoded,
// checked for forbidden code points, mapped to an ASCII domain and checked again, since the
// mapping can produce new ones. If the last label of the mapped domain looks like a number, the
// whole host must parse as IPv4 and comes out as four decimal parts; otherwise the domain itself
// is the result.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return ascii_lower(c) - 'a' + 10;
}

// Empty parts are kept and there is at least one part, even for empty text, so callers may use
// back() unchecked: "1.2." gives "1", "2" and "". The views point into the caller's text.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A "%" without two hex digits after it
// is copied as it is; parse_special_host then refuses the host, because "%" is forbidden there.
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

// IPv6 parser; fills eight pieces.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  std::optional<int> compress;
  std::size_t pointer = 0;
  // Gives -1 past the end, which no byte can equal because bytes are read as unsigned.
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    // The "::" takes up one zero piece itself, and `compress` is the index just after it, where
    // later pieces begin. Here it is 1, with piece 0 left at zero.
    compress = ++piece_index;
  }
  while (at(pointer) != -1) {
    // Guards the writes to `address` below: a ninth piece is refused before it is stored.
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    int value = 0;
    int length = 0;
    // Reads at most four digits, so a fifth one is met below where a colon or the end is expected,
    // and the address is refused.
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(static_cast<char>(at(pointer)))) {
      value = value * 16 + hex_value(static_cast<char>(at(pointer)));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // The digits before the dot were read as hex but belong to a dotted IPv4 tail, so they are
      // read again as decimal. The tail fills two pieces and therefore needs an index of 6 or
      // less.
      pointer -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<int> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<char>(at(pointer)))) return std::nullopt;
        while (at(pointer) != -1 && is_ascii_digit(static_cast<char>(at(pointer)))) {
          int number = at(pointer) - '0';
          if (!ipv4_piece) {
            // A zero followed by another digit is refused: "0" is fine, "01" is not.
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two decimal parts share one piece, high byte first: 192 and 168 give 192 * 256 + 168 =
        // 0xC0A8. The index therefore moves on after the second and fourth part.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single colon may not end the address. In "1::" the second colon is still there, and the
      // top of the loop takes it as the compression.
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first, and leaves zeros in the gap. For
    // "1::2:3" the pieces are 1, 0, 2, 3 with `compress` at 2 and two swaps: 3 goes to index 7,
    // then 2 to index 6.
    int swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // Without "::" all eight pieces must be written out.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // Compress the first longest run of two or more zero pieces.
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // The strict comparison keeps the first of two equal runs, so 2001:db8:0:0:1:0:0:1 is written
    // "[2001:db8::1:0:0:1]".
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // The piece before the run has already written its own colon, so one more completes the
      // "::"; at index 0 there is none and both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    for (std::uint16_t v = address[i];; v /= 16) {
      hex.insert(hex.begin(), digits[v % 16]);
      // Tested after a digit is written, so zero comes out as "0", and other values have no
      // leading zeros.
      if (v < 16) break;
    }
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// An IPv4 number in decimal, octal ("0" prefix) or hex ("0x" prefix); values saturate above 2^32.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // A lone "0" is decimal. "0x" with nothing after it passes as zero, because the digit loop then
  // has nothing to reject.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // The cap keeps long inputs from overflowing 64 bits, and it lies above the largest limit in
    // parse_ipv4, 2^32, so a capped number is still refused there.
    if (value > (1ull << 40)) value = 1ull << 40;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Digits alone are enough, even where they are no valid number: "09" is bad octal, yet it sends
  // the host to parse_ipv4, which refuses it instead of letting it pass as a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  // The last number fills all the bytes the earlier ones leave. "127.1" has two numbers, so the
  // last must be below 2^24, and the result is 127 * 2^24 + 1, or 127.0.0.1. With one to four
  // numbers the shift runs from 32 down to 8.
  std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("invalid IPv4 address");
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xff);
    if (shift) out += '.';
  }
  return out;
}

// The forbidden domain code points: the forbidden host code points, C0 controls, "%" and DEL.
bool is_forbidden_domain_code_point(unsigned char c) {
  if (c <= 0x20 || c == 0x7f) return true;
  return std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool has_forbidden_domain_code_point(std::string_view domain) {
  return std::ranges::any_of(domain,
                             [](char c) { return is_forbidden_domain_code_point(static_cast<unsigned char>(c)); });
}

bool starts_with_xn(std::string_view label) { return starts_with_ignoring_ascii_case(label, "xn--"); }

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 as the URL Standard configures it: non-transitional, CheckBidi and CheckJoiners on,
// UseSTD3ASCIIRules off. Immutable once opened, so one instance serves every thread.
const UIDNA* uts46() {
  // Opened once, on first use; initialisation of a function-local static is thread-safe. A failure
  // is kept as well: the pointer stays null, and domain_to_ascii then fails for hosts that need
  // the mapping.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> opened(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
    if (U_FAILURE(status)) opened.reset();
    return opened;
  }();
  return idna.get();
}

// CheckHyphens and VerifyDnsLength are off for URLs, so their findings do not count.
constexpr std::uint32_t ignored_idna_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                              UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                              UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// UTS #46 ToASCII over the whole text, NUL and all. Plain ASCII without A-labels is only lowercased,
// which is what ToASCII gives for it.
Result<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // An "xn--" label is ASCII but encodes other text, so it has to go through ICU to be validated.
  bool has_a_label = std::ranges::any_of(split_on_dots(domain), starts_with_xn);
  if (ascii && !has_a_label) return ascii_lowercase(domain);
  const UIDNA* idna = uts46();
  if (!idna) return fail("invalid domain: IDNA unavailable");
  // A first guess at the size. If it is too small, ICU reports the length it needs and the loop
  // runs again with that; `status` starts afresh each time because ICU calls do nothing when
  // handed a failure.
  std::string out(domain.size() * 4 + 64, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // ICU reports bad domains in info.errors, while `status` covers failures of the call itself,
    // so both are tested.
    if (U_FAILURE(status) || (info.errors & ~ignored_idna_errors) != 0) return fail("invalid domain");
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

}  // namespace

Result<std::string> parse_special_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails here too, so the size is at least 2 when 2 is subtracted below.
    if (input.back() != ']') return fail("invalid IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail("invalid IPv6 address");
    return serialize_ipv6(*address);
  }
  std::string domain = to_valid_utf8(percent_decode(input));
  // A NUL or other forbidden code point decoded from "%00" and the like fails here, before anything
  // could read the text as a C string; UTS #46 never maps an ASCII code point away.
  if (has_forbidden_domain_code_point(domain)) return fail("forbidden host code point");
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return ascii_domain;
  // The mapping can delete code points: a host made of just a soft hyphen ("%C2%AD") ends up
  // empty.
  if (ascii_domain->empty()) return fail("empty host");
  // Mapping may turn other code points into forbidden ones (a full-width "%", for one).
  if (has_forbidden_domain_code_point(*ascii_domain)) return fail("forbidden host code point");
  // Tested on the mapped text, so full-width digits count as numbers too.
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  return ascii_domain;
}

}  // namespace veltro::url
