#include "base/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace veltro {
namespace {

TEST(RedactSecrets, HidesQueriesFragmentsPasswordsAndSecretHeaders) {
  const struct {
    std::string text;
    std::string redacted;
  } cases[] = {
      // Presigned uploads: the signature is in the query.
      {"[veltro] upload to https://store.example/b/k.wav?X-Amz-Signature=abc&X-Amz-Credential=d failed",
       "[veltro] upload to https://store.example/b/k.wav?[redacted] failed"},
      {"https://app.veltro.example/meet?token=s3cret#room", "https://app.veltro.example/meet?[redacted]#[redacted]"},
      {"https://app.veltro.example/#access_token=s3cret", "https://app.veltro.example/#[redacted]"},
      // A "?" inside the fragment belongs to the fragment.
      {"https://a.example/p#x?y=1", "https://a.example/p#[redacted]"},
      {"veltro:join?code=1234", "veltro:join?[redacted]"},
      {"veltro:join?1234", "veltro:join?[redacted]"},
      {"/upload?X-Amz-Signature=abc", "/upload?[redacted]"},
      // User name and password; the host stays.
      {"proxy http://user:pw@proxy.example:3128/ refused", "proxy http://[redacted]@proxy.example:3128/ refused"},
      {"https://u@h.example/p?q=1", "https://[redacted]@h.example/p?[redacted]"},
      // A password may hold an "@": the authority's last one ends the user information.
      {"proxy http://user:p@ss@proxy.example:3128/ refused", "proxy http://[redacted]@proxy.example:3128/ refused"},
      // An "@" after the authority is the path's.
      {"https://h.example/@name", "https://h.example/@name"},
      // Addresses in quotes and brackets.
      {"load failed: \"https://h.example/?a=b\" (https://h.example/x?c=d)",
       "load failed: \"https://h.example/?[redacted]\" (https://h.example/x?[redacted]"},
      {"'https://h.example/#access_token=s3cret'", "'https://h.example/#[redacted]'"},
      // GLib's typographic quotes (“ ” ‘ ’) end a word as ASCII ones do.
      {"Error \xE2\x80\x9Chttps://user:pw@host/#t=x\xE2\x80\x9D",
       "Error \xE2\x80\x9Chttps://[redacted]@host/#[redacted]\xE2\x80\x9D"},
      {"Error \xE2\x80\x98/upload?sig=abc\xE2\x80\x99: gone", "Error \xE2\x80\x98/upload?[redacted]\xE2\x80\x99: gone"},
      // Not addresses: a question stays, a query-like word does not.
      {"Quit anyway? yes", "Quit anyway? yes"},
      {"what? nothing", "what? nothing"},
      {"sent k.wav?sig=abc", "sent k.wav?[redacted]"},
      // Secret headers: the rest of their line.
      {"Cookie: session=abc; other=d\nnext line", "Cookie: [redacted]\nnext line"},
      {"set-cookie: id=1; Path=/", "set-cookie: [redacted]"},
      {"request Authorization: AWS4-HMAC-SHA256 Credential=x, Signature=y", "request Authorization: [redacted]"},
      {"Proxy-Authorization: Basic dTpw", "Proxy-Authorization: [redacted]"},
      {"Cookie:", "Cookie:"},
      // What holds no secret is kept byte for byte.
      {"", ""},
      {"[veltro-audio] recovered an interrupted recording: /tmp/veltro-recording-1.wav",
       "[veltro-audio] recovered an interrupted recording: /tmp/veltro-recording-1.wav"},
      {"https://app.veltro.example/meet and 12:30 http:", "https://app.veltro.example/meet and 12:30 http:"},
      {"caf\xC3\xA9 https://h.example/?\xC3\xA9=1", "caf\xC3\xA9 https://h.example/?[redacted]"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.text), c.redacted) << c.text;
}

}  // namespace
}  // namespace veltro
