// The URL Standard's basic URL parser, specialised to http and https.
#include "url/url.h"

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/utf8.h"

namespace veltro::url {
namespace {

// Parses http and https URLs with a state machine and writes a parsed URL back out as text. The
// input is first stripped and decoded to code points; a loop then hands them one at a time to the
// handler for the current state. Handlers gather text in a shared buffer, move it into the result
// at a delimiter and pick the next state, stepping the pointer back when that state must see the
// same code point again. The end of input goes through the same handlers as a value above the
// Unicode range, so it closes the last component as a delimiter would.
constexpr char32_t eof = 0xFFFFFFFF;

enum class PercentEncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Controls and everything from DEL up are in every set, so a code point that is not in a set fits
// in one printable ASCII byte. "%" is in none of the sets, so an escape already in the input, such
// as "%20", stays as it is instead of turning into "%2520".
bool in_set(char32_t c, PercentEncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  auto any_of = [c](std::u32string_view chars) { return chars.find(c) != std::u32string_view::npos; };
  switch (set) {
    case PercentEncodeSet::c0_control: return false;
    case PercentEncodeSet::fragment: return any_of(U" \"<>`");
    case PercentEncodeSet::query: return any_of(U" \"#<>");
    case PercentEncodeSet::special_query: return any_of(U" \"#<>'");
    case PercentEncodeSet::path: return any_of(U" \"#<>?`{}");
    case PercentEncodeSet::userinfo: return any_of(U" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

void append_percent_encoded(std::string& out, char32_t c, PercentEncodeSet set) {
  if (!in_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string bytes;
  append_utf8(bytes, c);
  // Each UTF-8 byte gets its own escape: U+00E9 is the bytes C3 A9 and becomes "%C3%A9". The bytes
  // are read as unsigned so that the shift gives an index from 0 to 15.
  for (unsigned char b : bytes) {
    out += '%';
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
}

// Leading and trailing C0 controls and spaces go, and every tab and newline.
std::u32string preprocess(std::string_view input) {
  // The bounds are tested on unsigned bytes; where char is signed, UTF-8 bytes from 0x80 up would
  // be negative and get trimmed along with the controls.
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string kept;
  for (char c : input.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') kept += c;
  }
  return decode_utf8(kept);
}

// Path segments keep their "%" unescaped, so an encoded dot gets here as it was written, in either
// case.
bool is_single_dot(std::string_view segment) { return segment == "." || equals_ignoring_ascii_case(segment, "%2e"); }

bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") || equals_ignoring_ascii_case(segment, "%2e%2e");
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  path_start,
  path,
  query,
  fragment,
};

// Good for one run, since run() moves the result out. The base is borrowed and must outlive the
// run; it may be null, and the states that read it are entered only after a check that it is
// there.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  Result<Url> run() {
    for (;; ++pointer_) {
      char32_t c = pointer_ < input_.size() ? input_[pointer_] : eof;
      if (auto step = consume(c); !step) return fail(step.error());
      if (pointer_ != restart && pointer_ >= input_.size()) break;
    }
    return std::move(url_);
  }

 private:
  bool remaining_starts_with(char32_t c) const { return pointer_ + 1 < input_.size() && input_[pointer_ + 1] == c; }
  static bool is_slash(char32_t c) { return c == '/' || c == '\\'; }
  static bool ends_authority(char32_t c) { return c == eof || is_slash(c) || c == '?' || c == '#'; }

  // Steps back so that the loop's increment lands on the same (or an earlier) code point; before the
  // first code point the pointer wraps to `restart`.
  void back_up(std::size_t count = 1) { pointer_ -= count; }
  // The largest size_t: the loop's increment wraps it to 0, which is well defined for unsigned
  // types.
  static constexpr std::size_t restart = static_cast<std::size_t>(-1);

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  Status consume(char32_t c) {
    switch (state_) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer_ += ascii_lower(c);
          state_ = State::scheme;
        } else {
          state_ = State::no_scheme;
          back_up();
        }
        return {};
      case State::scheme: return scheme(c);
      case State::no_scheme:
        if (!base_) return fail("relative URL without a base");
        state_ = State::relative;
        back_up();
        return {};
      case State::special_relative_or_authority:
        if (c == '/' && remaining_starts_with('/')) {
          state_ = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = State::relative;
          back_up();
        }
        return {};
      case State::relative: relative(c); return {};
      case State::relative_slash:
        if (is_slash(c)) {
          // A reference such as "//other/x" takes only the scheme from the base, which relative()
          // has already set.
          state_ = State::special_authority_ignore_slashes;
        } else {
          copy_authority_from_base();
          state_ = State::path;
          back_up();
        }
        return {};
      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++pointer_;
        } else {
          back_up();
        }
        return {};
      case State::special_authority_ignore_slashes:
        if (!is_slash(c)) {
          state_ = State::authority;
          back_up();
        }
        return {};
      case State::authority: return authority(c);
      case State::host: return host(c);
      case State::port: return port(c);
      case State::path_start:
        state_ = State::path;
        if (!is_slash(c)) back_up();
        return {};
      case State::path: path(c); return {};
      case State::query:
        if (c == '#') {
          url_.fragment.emplace();
          state_ = State::fragment;
        } else if (c != eof) {
          append_percent_encoded(*url_.query, c, PercentEncodeSet::special_query);
        }
        return {};
      case State::fragment:
        if (c != eof) append_percent_encoded(*url_.fragment, c, PercentEncodeSet::fragment);
        return {};
    }
    return {};
  }

  Status scheme(char32_t c) {
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
      buffer_ += ascii_lower(c);
      return {};
    }
    if (c == ':') {
      std::string scheme;
      for (char32_t s : buffer_) scheme += static_cast<char>(s);
      if (scheme != "http" && scheme != "https") return fail("unsupported scheme");
      url_.scheme = scheme;
      buffer_.clear();
      state_ =
          (base_ && base_->scheme == scheme) ? State::special_relative_or_authority : State::special_authority_slashes;
      return {};
    }
    // No scheme after all, as in "a/b" or a lone "a": the letters collected so far belong to a
    // relative reference, so they are dropped and read again.
    buffer_.clear();
    state_ = State::no_scheme;
    pointer_ = restart;  // start over from the first code point
    return {};
  }

  void relative(char32_t c) {
    url_.scheme = base_->scheme;
    if (is_slash(c)) {
      state_ = State::relative_slash;
      return;
    }
    // An empty reference keeps the base's path and query, and so does "#f"; "?q" keeps the path
    // and replaces the query. The base's fragment is not copied.
    copy_authority_from_base();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query.emplace();
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::fragment;
    } else if (c != eof) {
      url_.query.reset();
      // The base's last segment gives way to the reference: "c" against "/a/b" gives "/a/c".
      if (!url_.path.empty()) url_.path.pop_back();
      state_ = State::path;
      back_up();
    }
  }

  Status authority(char32_t c) {
    if (c == '@') {
      // An earlier "@" turns out to be part of the credentials, so it is put back in escaped form:
      // "a@b@h" gives the username "a%40b" and the host "h".
      if (at_sign_seen_) buffer_.insert(0, U"%40");
      at_sign_seen_ = true;
      for (char32_t b : buffer_) {
        // Only the first ":" splits username from password; later ones are data and get escaped.
        // The flag is a member because the credentials may arrive in several pieces, one for each
        // "@".
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_percent_encoded(password_token_seen_ ? url_.password : url_.username, b, PercentEncodeSet::userinfo);
      }
      buffer_.clear();
    } else if (ends_authority(c)) {
      if (at_sign_seen_ && buffer_.empty()) return fail("missing host");
      // The buffer holds what followed the last "@", which is the host and port. Going back by its
      // length plus one makes the loop's increment land on its first code point, and the host
      // state reads it again.
      back_up(buffer_.size() + 1);
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_ += c;
    }
    return {};
  }

  Status set_host_from_buffer() {
    if (buffer_.empty()) return fail("missing host");
    std::string raw;
    // The host parser takes UTF-8 bytes with the percent escapes still in place.
    for (char32_t b : buffer_) append_utf8(raw, b);
    auto host = parse_special_host(raw);
    if (!host) return fail(host.error());
    url_.host = std::move(*host);
    buffer_.clear();
    return {};
  }

  Status host(char32_t c) {
    // Inside brackets a colon belongs to the IPv6 address; in "[::1]:8080" only the last one
    // starts the port.
    if (c == ':' && !inside_brackets_) {
      if (auto set = set_host_from_buffer(); !set) return set;
      state_ = State::port;
    } else if (ends_authority(c)) {
      back_up();
      if (auto set = set_host_from_buffer(); !set) return set;
      state_ = State::path_start;
    } else {
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_ += c;
    }
    return {};
  }

  Status port(char32_t c) {
    if (is_ascii_digit(c)) {
      buffer_ += c;
      return {};
    }
    if (!ends_authority(c)) return fail("invalid port");
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char32_t d : buffer_) {
        value = value * 10 + (d - '0');
        // Checking after each digit keeps the value from overflowing however long the input is;
        // leading zeros are harmless, so "00080" is 80.
        if (value > 65535) return fail("invalid port");
      }
      if (value == default_port(url_.scheme)) {
        url_.port.reset();
      } else {
        url_.port = static_cast<std::uint16_t>(value);
      }
      buffer_.clear();
    }
    state_ = State::path_start;
    back_up();
    return {};
  }

  void path(char32_t c) {
    if (c == eof || is_slash(c) || c == '?' || c == '#') {
      // ".." drops the previous segment, if there is one. When it ends the path, an empty segment
      // keeps the trailing slash: "/a/b/.." becomes "/a/", and "/a/." does too.
      if (is_double_dot(segment_)) {
        if (!url_.path.empty()) url_.path.pop_back();
        if (!is_slash(c)) url_.path.emplace_back();
      } else if (is_single_dot(segment_)) {
        if (!is_slash(c)) url_.path.emplace_back();
      } else {
        url_.path.push_back(segment_);
      }
      segment_.clear();
      if (c == '?') {
        url_.query.emplace();
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment.emplace();
        state_ = State::fragment;
      }
    } else {
      append_percent_encoded(segment_, c, PercentEncodeSet::path);
    }
  }

  std::u32string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  std::size_t pointer_ = 0;
  std::u32string buffer_;
  std::string segment_;
  bool at_sign_seen_ = false;
  bool password_token_seen_ = false;
  bool inside_brackets_ = false;
};

}  // namespace

std::string Url::href() const {
  std::string out = scheme;
  out += "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) {
      out += ':';
      out += password;
    }
    out += '@';
  }
  out += host;
  if (port) {
    out += ':';
    out += std::to_string(*port);
  }
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

std::uint16_t default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

Result<Url> parse_url(std::string_view input, const Url* base) { return Parser(preprocess(input), base).run(); }

}  // namespace veltro::url
