#pragma once
// URLs as the WHATWG URL Standard parses and serialises them, for the schemes an upload may use
// (http and https). Other schemes are recognised only far enough to be refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace veltro::url {

struct Url {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::string password;
  std::string host;                   // serialised: domain, dotted IPv4 or bracketed IPv6
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The serialisation ("href").
  std::string href() const;
};

// The default port of a Url's scheme (http or https): 443 for https, 80 for http.
std::uint16_t default_port(std::string_view scheme);

// Any thread. Parses `input` against an optional base; fails with a short reason for input that is
// not a URL and for schemes other than http and https.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// Any thread. The host parser for special URLs: IPv6 in brackets, IPv4 forms, or a domain run
// through domain-to-ASCII (UTS #46). `input` is the raw, still percent-encoded host text.
Result<std::string> parse_special_host(std::string_view input);

}  // namespace veltro::url
