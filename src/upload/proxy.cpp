/*
 * Picks the proxy for an upload target by looking variables up through a function the caller
 * passes in. proxy_for takes the first variable set for the target's scheme, then lets
 * reached_directly walk the exception list, whose entries are compared bit by bit for an IP host
 * and by domain suffix for a name. Nothing is cached, so each call sees the environment as it is
 * then.
 */
#include "upload/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"

namespace veltro::upload {

namespace {

// An IP address as bytes: 4 for IPv4, 16 for IPv6; size 0 when the text is not one.
struct Address {
  std::array<unsigned char, 16> bytes{};
  std::size_t size = 0;
};

Address parse_address(std::string_view text) {
  Address address;
  // inet_pton needs a terminated string, which a view does not promise.
  std::string copy(text);
  if (inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
    address.size = 4;
  } else if (inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
    address.size = 16;
  }
  return address;
}

// `entry` is an address, or a range "address/bits".
bool address_matches(const Address& host, std::string_view entry) {
  // An entry without a slash keeps this full width, 32 or 128 bits, and so must equal the host.
  std::size_t bits = host.size * 8;
  if (auto slash = entry.find('/'); slash != std::string_view::npos) {
    std::string_view digits = entry.substr(slash + 1);
    // Three digits at most keep atoi within range; an empty or signed length matches nothing.
    if (digits.empty() || digits.size() > 3 || !std::ranges::all_of(digits, is_ascii_digit<char>)) return false;
    bits = static_cast<std::size_t>(std::atoi(std::string(digits).c_str()));
    entry = entry.substr(0, slash);
  }
  Address range = parse_address(entry);
  // Differing sizes mean another address family or an entry that is no address. The limit on bits
  // keeps the loop inside the parsed bytes.
  if (range.size != host.size || bits > host.size * 8) return false;
  for (std::size_t bit = 0; bit < bits; ++bit) {
    unsigned mask = 0x80u >> (bit % 8);
    if ((host.bytes[bit / 8] & mask) != (range.bytes[bit / 8] & mask)) return false;
  }
  return true;
}

// A host name matches an entry naming it or a domain it belongs to.
bool name_matches(std::string_view host, std::string_view entry) {
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (host.ends_with('.')) host.remove_suffix(1);
  if (entry.empty()) return false;
  if (equals_ignoring_ascii_case(host, entry)) return true;
  // The dot must sit just before the suffix: for "notexample.com" and "example.com" index 2 holds
  // 't', so there is no match. The size test comes first to keep that index from wrapping.
  return host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
         equals_ignoring_ascii_case(host.substr(host.size() - entry.size()), entry);
}

bool reached_directly(std::string_view host, std::string_view no_proxy) {
  if (no_proxy == "*") return true;
  // A serialised IPv6 host is in brackets.
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  const Address address = parse_address(host);
  constexpr std::string_view separators = ", \t";
  for (auto start = no_proxy.find_first_not_of(separators); start != std::string_view::npos;
       start = no_proxy.find_first_not_of(separators, start)) {
    // The last entry has no separator after it, so npos is cut down to the list's length.
    auto end = std::min(no_proxy.find_first_of(separators, start), no_proxy.size());
    std::string_view entry = no_proxy.substr(start, end - start);
    start = end;
    if (address.size != 0 ? address_matches(address, entry) : name_matches(host, entry)) return true;
  }
  return false;
}

std::optional<std::string> first_set(const Environment& environment, std::initializer_list<std::string_view> names) {
  // A variable set to nothing still ends the search: an empty "https_proxy" hides "all_proxy", and
  // proxy_for then answers with no proxy.
  for (std::string_view name : names)
    if (auto value = environment(name)) return value;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> proxy_for(const url::Url& target, const Environment& environment) {
  // The uppercase HTTP_PROXY is left alone: a CGI program finds a request's "Proxy:" header there.
  auto proxy = target.scheme == "https"
                   ? first_set(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                   : first_set(environment, {"http_proxy", "all_proxy", "ALL_PROXY"});
  if (!proxy || proxy->empty()) return std::nullopt;
  if (auto no_proxy = first_set(environment, {"no_proxy", "NO_PROXY"});
      no_proxy && reached_directly(target.host, *no_proxy))
    return std::nullopt;
  return proxy;
}

bool is_http_proxy(std::string_view proxy) {
  auto separator = proxy.find("://");
  if (separator == std::string_view::npos) return true;  // no scheme: an HTTP proxy
  std::string_view scheme = proxy.substr(0, separator);
  return equals_ignoring_ascii_case(scheme, "http") || equals_ignoring_ascii_case(scheme, "https");
}

}  // namespace veltro::upload
