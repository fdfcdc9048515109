// The URL parser on arbitrary text, alone and against a base: whatever parses must serialise to text
// that parses again to the same URL (round trip), and whose serialisation is unchanged (idempotence).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using veltro::url::Url;

bool same(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.path == b.path && a.query == b.query && a.fragment == b.fragment;
}

void check_round_trip(const Url& url) {
  std::string href = url.href();
  auto again = veltro::url::parse_url(href);
  if (!again || !same(url, *again) || again->href() != href) std::abort();
  if (href.find('\0') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Text before the first newline is the base, the rest the input; without one, the text alone.
  auto newline = text.find('\n');
  if (auto url = veltro::url::parse_url(text)) check_round_trip(*url);
  if (newline == std::string_view::npos) return 0;
  auto base = veltro::url::parse_url(text.substr(0, newline));
  if (!base) return 0;
  if (auto url = veltro::url::parse_url(text.substr(newline + 1), &*base)) check_round_trip(*url);
  return 0;
}
