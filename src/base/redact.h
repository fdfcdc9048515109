#pragma once
// Secrets kept out of what the program shows to support: log lines and reports may carry the page's
// addresses, whose queries hold presigned signatures and tokens, and headers that carry cookies.
#include <string>
#include <string_view>

namespace veltro {

inline constexpr std::string_view redacted = "[redacted]";

// Any thread. The text with these replaced by `redacted`: the query and the fragment of every address
// (a word that begins with a scheme or a slash), the user name and password of one that has them, the
// query of any other word once it holds a "=", and the rest of the line after a Cookie, Set-Cookie,
// Authorization or Proxy-Authorization header name.
std::string redact_secrets(std::string_view text);

}  // namespace veltro
