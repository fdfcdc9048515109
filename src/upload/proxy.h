#pragma once
// Which proxy an upload request goes through, from the environment variables every HTTP client honours.
// The upload decides it itself, so that it knows the request line a proxy is sent.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace veltro::upload {

// An environment variable's value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// Any thread. The process environment.
std::optional<std::string> process_environment(std::string_view name);

// Any thread. The proxy for `target`, or nothing for a direct request. The first variable set among
// "http_proxy" (lowercase only) or "https_proxy"/"HTTPS_PROXY" by the target's scheme, then "all_proxy"
// and "ALL_PROXY" names it; an empty value means none. "no_proxy" (else "NO_PROXY") lists the hosts
// reached directly: "*" alone for all, else names matching the host or a domain it is in (a leading dot
// is allowed), and IP addresses or CIDR ranges matching an IP host; commas or blanks separate them.
std::optional<std::string> proxy_for(const url::Url& target, const Environment& environment);

// Any thread. Whether the proxy URL names an HTTP proxy, which is sent the whole URL as the request
// target of a plain http request (a SOCKS proxy is not).
bool is_http_proxy(std::string_view proxy);

}  // namespace veltro::upload
