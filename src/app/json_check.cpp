#include "app/json_check.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/utf8.h"

namespace veltro::app {

namespace {

// Bit i set where bytes[i] is a comma, over 64 bytes, eight at a time without a branch per byte.
std::uint64_t comma_bits(const char* bytes) {
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t pattern = 0x2c2c2c2c2c2c2c2cULL;
  std::uint64_t bits = 0;
  for (int word = 0; word < 8; ++word) {
    std::uint64_t x = 0;
    std::memcpy(&x, bytes + 8 * word, 8);
    x ^= pattern;                                                         // a match becomes a zero byte
    const std::uint64_t zero = ~(((x & low7) + low7) | x | low7);         // 0x80 in exactly the zero bytes
    bits |= (((zero >> 7) * 0x0102040810204080ULL) >> 56) << (8 * word);  // one bit per byte, in order
  }
  return bits;
}

// One element of a plain array, [start, end): one to three digits, no leading zero, at most 255.
// Reads the four bytes that end at `end` whatever the length (at least three bytes precede any
// element: the array is a field's value) and works on them as one word, without a branch on the
// length, which varies at random from one element to the next.
bool plain_byte(const char* start, const char* end, std::uint8_t& out) {
  static_assert(std::endian::native == std::endian::little, "the last character is the word's high byte");
  // By length: the bytes that belong to the number, and its smallest value without a leading zero.
  static constexpr std::uint32_t kept[4] = {0, 0xff000000, 0xffff0000, 0xffffff00};
  static constexpr std::uint32_t smallest[4] = {0, 0, 10, 100};
  const auto length = static_cast<std::size_t>(end - start);
  if (length - 1 > 2) return false;
  std::uint32_t word = 0;
  std::memcpy(&word, end - 4, 4);
  const std::uint32_t values = (word ^ 0x30303030u) & kept[length];  // digits become 0 to 9
  // A byte above 9 sets its top bit here, by itself or by the addition.
  const bool all_digits = (((values + 0x76767676u) | values) & 0x80808080u & kept[length]) == 0;
  // Hundreds, tens and units are bytes 1, 2 and 3.
  const std::uint32_t value = (values >> 8 & 0xff) * 100 + (values >> 16 & 0xff) * 10 + (values >> 24);
  out = static_cast<std::uint8_t>(value);
  return all_digits & (value - smallest[length] <= 255 - smallest[length]);
}

// Checks that a text is one well-formed JSON value (RFC 8259), naming the first fault and its byte
// offset. Byte arrays in the compact form go through plain_byte_array, which checks them as it reads them.
class Checker {
 public:
  Checker(std::string_view json, JsonOutline& outline)
      : begin_(json.data()), end_(json.data() + json.size()), at_(begin_), outline_(outline) {}

  // The fault, or nothing for a well-formed text.
  std::optional<std::string> run() {
    // The vectorised check first: the byte-by-byte search only runs for text that fails it.
    if (!simdjson::validate_utf8(begin_, static_cast<std::size_t>(end_ - begin_)))
      return "invalid UTF-8 at byte " + std::to_string(first_invalid_utf8({begin_, end_}).value_or(0));
    skip_space();
    if (value(0)) {
      skip_space();
      if (at_ == end_) return std::nullopt;
      fail_at("unexpected text after the value");
    }
    return fault_;
  }

 private:
  static constexpr int max_depth = 1024;

  bool fail_at(std::string_view reason) {
    if (fault_.empty()) fault_ = std::string(reason) + " at byte " + std::to_string(at_ - begin_);
    return false;
  }
  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }
  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static int hex(char c) {
    if (digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool value(int depth) {
    if (at_ == end_) return fail_at("expected a value");
    switch (*at_) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
      return fail_at("invalid literal");
    at_ += word.size();
    return true;
  }

  bool number() {
    const char* const start = at_;
    take('-');
    if (take('0')) {
    } else if (at_ != end_ && digit(*at_)) {
      while (at_ != end_ && digit(*at_)) ++at_;
    } else {
      at_ = start;
      return fail_at(start != end_ && *start == '-' ? "invalid number" : "expected a value");
    }
    if (take('.')) {
      if (at_ == end_ || !digit(*at_)) return fail_at("invalid number");
      while (at_ != end_ && digit(*at_)) ++at_;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (at_ == end_ || !digit(*at_)) return fail_at("invalid number");
      while (at_ != end_ && digit(*at_)) ++at_;
    }
    return true;
  }

  bool string() {
    ++at_;  // the opening quote
    while (at_ != end_) {
      const char c = *at_;
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return fail_at("control character in a string");
      if (c != '\\') {
        ++at_;
        continue;
      }
      if (++at_ == end_) break;
      if (*at_ == 'u') {
        if (!unicode_escape()) return false;
      } else if (std::string_view("\"\\/bfnrt").find(*at_) != std::string_view::npos) {
        ++at_;
      } else {
        return fail_at("invalid escape in a string");
      }
    }
    return fail_at("unterminated string");
  }

  // At the 'u' of "\\uXXXX"; a high surrogate must be followed by an escaped low one.
  bool unicode_escape() {
    const auto code_unit = [&](unsigned& unit) {
      if (end_ - at_ < 5) return false;
      unit = 0;
      for (int i = 1; i <= 4; ++i) {
        const int digit_value = hex(at_[i]);
        if (digit_value < 0) return false;
        unit = unit * 16 + static_cast<unsigned>(digit_value);
      }
      at_ += 5;
      return true;
    };
    unsigned unit = 0;
    if (!code_unit(unit)) return fail_at("invalid \\u escape in a string");
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_at("unpaired surrogate in a string");
    if (unit < 0xD800 || unit > 0xDBFF) return true;
    unsigned low = 0;
    if (!take('\\') || at_ == end_ || *at_ != 'u' || !code_unit(low) || low < 0xDC00 || low > 0xDFFF)
      return fail_at("unpaired surrogate in a string");
    return true;
  }

  bool array(int depth) {
    if (depth > max_depth) return fail_at("nesting too deep");
    const char* const open = at_;
    const char* close = nullptr;
    // The quick reading looks back up to three bytes from an element, which a field's value always has
    // before it; an array at the very start of the text does not.
    if (open - begin_ >= 3) {
      if (auto plain = plain_byte_array({open, static_cast<std::size_t>(end_ - open)}, close)) {
        if (depth == 2) outline_.plain_arrays.emplace_back(open - begin_, std::move(*plain));
        at_ = close + 1;
        return true;
      }
    }
    ++at_;
    skip_space();
    if (take(']')) return true;
    for (;;) {
      skip_space();
      if (!value(depth)) return false;
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return fail_at("expected `,` or `]`");
    }
  }

  bool object(int depth) {
    if (depth > max_depth) return fail_at("nesting too deep");
    ++at_;
    skip_space();
    if (take('}')) return true;
    for (;;) {
      skip_space();
      if (at_ == end_ || *at_ != '"') return fail_at("expected a key");
      const char* const key = at_ + 1;
      if (!string()) return false;
      const std::string_view written(key, static_cast<std::size_t>(at_ - 1 - key));
      skip_space();
      if (!take(':')) return fail_at("expected `:`");
      skip_space();
      if (depth == 1) outline_.top_keys.emplace_back(written, static_cast<std::size_t>(at_ - begin_));
      if (!value(depth)) return false;
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return fail_at("expected `,` or `}`");
    }
  }

  const char* const begin_;
  const char* const end_;
  const char* at_;
  JsonOutline& outline_;
  std::string fault_;
};

}  // namespace

// The first ']' ends a plain array. Elements are found from a mask of comma positions, so parsing one
// never waits on the end of the one before.
std::optional<std::vector<std::uint8_t>> plain_byte_array(std::string_view text, const char*& close) {
  close = static_cast<const char*>(std::memchr(text.data(), ']', text.size()));
  if (!close) return std::nullopt;
  const char* const begin = text.data() + 1;
  if (begin == close) return std::vector<std::uint8_t>{};
  // Room for the most elements the text can hold (one digit and a comma each), so that no pass is
  // needed to count them first. Written through a local pointer: a store of a byte may alias the
  // vector's own fields, which push_back would then read again after every element.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(close - begin) / 2 + 1);
  std::uint8_t* next = out.data();
  const char* element = begin;
  bool plain = true;
  for (const char* block = begin; block < close; block += 64) {
    std::uint64_t bits = comma_bits(block);
    if (const auto left = static_cast<std::size_t>(close - block); left < 64) bits &= (std::uint64_t{1} << left) - 1;
    // Only empty elements (",,") make more elements than there is room for, and a plain array has none;
    // one slot stays for the element after the last comma.
    if (std::popcount(bits) >= out.data() + out.size() - next) return std::nullopt;
    for (; bits != 0; bits &= bits - 1) {
      const char* comma = block + std::countr_zero(bits);
      plain &= plain_byte(element, comma, *next++);
      element = comma + 1;
    }
  }
  plain &= plain_byte(element, close, *next++);
  if (!plain) return std::nullopt;
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

std::optional<std::vector<std::uint8_t>> JsonOutline::take_array(std::size_t offset) {
  auto kept = std::ranges::find(plain_arrays, offset, &std::pair<std::size_t, std::vector<std::uint8_t>>::first);
  if (kept == plain_arrays.end()) return std::nullopt;
  std::vector<std::uint8_t> bytes = std::move(kept->second);
  plain_arrays.erase(kept);
  return bytes;
}

std::optional<std::string> check_json(std::string_view json, JsonOutline& outline) {
  outline.plain_arrays.clear();
  outline.top_keys.clear();
  return Checker(json, outline).run();
}

}  // namespace veltro::app
