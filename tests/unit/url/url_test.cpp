// The URL parser against the web-platform-tests conformance data: every case whose input or base
// uses http or https must give the expected serialisation, or fail where the data says failure.
// Cases that end in another scheme must be refused, since uploads only go to http and https.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "url/url.h"

namespace veltro::url {
namespace {

struct UrlCase {
  std::string input;
  std::optional<std::string> base;
  std::optional<std::string> href;  // absent: the data expects failure
};

// The scheme the text starts with, lowercased, after the parser's own trimming; empty when none.
std::string leading_scheme(std::string_view text) {
  std::string cleaned;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  std::size_t begin = 0;
  while (begin < cleaned.size() && static_cast<unsigned char>(cleaned[begin]) <= 0x20) ++begin;
  std::size_t colon = cleaned.find(':', begin);
  if (colon == std::string::npos) return "";
  std::string scheme;
  for (std::size_t i = begin; i < colon; ++i) scheme += static_cast<char>(std::tolower(cleaned[i]));
  return scheme;
}

bool is_http(std::string_view text) {
  auto scheme = leading_scheme(text);
  return scheme == "http" || scheme == "https";
}

std::vector<UrlCase> load_http_cases() {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  auto error = parser.load(VELTRO_URL_TEST_DATA).get(root);
  if (error) ADD_FAILURE() << "cannot read " << VELTRO_URL_TEST_DATA << ": " << simdjson::error_message(error);
  std::vector<UrlCase> cases;
  if (error) return cases;
  for (simdjson::dom::element entry : root.get_array()) {
    if (!entry.is_object()) continue;  // comments between the cases
    UrlCase test_case;
    test_case.input = std::string(entry["input"].get_string().value());
    if (auto base = entry["base"]; base.is_string()) test_case.base = std::string(base.get_string().value());
    if (auto href = entry["href"]; href.is_string()) test_case.href = std::string(href.get_string().value());
    bool base_http = test_case.base && is_http(*test_case.base);
    if (is_http(test_case.input) || base_http) cases.push_back(std::move(test_case));
  }
  return cases;
}

TEST(UrlConformance, HttpCasesOfTheDataFileGiveTheExpectedHref) {
  auto cases = load_http_cases();
  ASSERT_FALSE(cases.empty()) << "no http cases found in " << VELTRO_URL_TEST_DATA;
  for (const auto& test_case : cases) {
    SCOPED_TRACE("input <" + test_case.input + "> base <" + test_case.base.value_or("null") + ">");
    std::optional<Url> base;
    if (test_case.base && is_http(*test_case.base)) {
      auto parsed_base = parse_url(*test_case.base);
      ASSERT_TRUE(parsed_base) << parsed_base.error();
      base = *parsed_base;
    }
    auto parsed = parse_url(test_case.input, base ? &*base : nullptr);
    if (test_case.href && is_http(*test_case.href)) {
      if (!parsed) {
        ADD_FAILURE() << "expected " << *test_case.href << ", failed: " << parsed.error();
        continue;
      }
      EXPECT_EQ(parsed->href(), *test_case.href);
    } else {
      EXPECT_FALSE(parsed) << "expected refusal, got " << parsed->href();
    }
  }
}

// Cases the conformance data gained after the snapshot above, with today's expected results.
TEST(UrlConformance, CasesNewerThanTheDataFile) {
  struct NewerCase {
    const char* input;
    const char* href;  // null: failure
  };
  const NewerCase cases[] = {
      {"http://a\u00ADb/", "http://ab/"},         // an IDNA-ignored code point goes
      {"http://a%C2%ADb/", "http://ab/"},         // also when percent-encoded: decoded, then IDNA
      {"https://%e2%98%83", "https://xn--n3h/"},  // a symbol UTS #46 accepts
      {"http://\u00AD/", nullptr},                // nothing left after IDNA
      {"http://%C2%AD/", nullptr},
      {"http://xn--/", nullptr},  // an empty A-label
      {"http://example.com/?", "http://example.com/?"},
      {"http://example.com?#", "http://example.com/?#"},
  };
  for (const auto& [input, href] : cases) {
    auto parsed = parse_url(input);
    if (href) {
      ASSERT_TRUE(parsed) << input << ": " << parsed.error();
      EXPECT_EQ(parsed->href(), href) << input;
    } else {
      EXPECT_FALSE(parsed) << input << " gave " << parsed->href();
    }
  }
}

// A NUL or another forbidden code point anywhere in the host fails the whole URL, raw or
// percent-encoded, in ASCII and in internationalised hosts alike: nothing is cut short.
TEST(UrlParser, ForbiddenCodePointsInTheHostFail) {
  using namespace std::string_literals;
  for (const std::string& input : {"http://127.0.0.1%00.example/"s, "http://127.0.0.1%00/"s, "http://ex%00ample.com/"s,
                                   "http://\u00FC%00.127.0.0.1/"s, "http://127.0.0.1%00\u00FC/"s, "http://%C3%BC%00/"s,
                                   "http://\u00FC\0x/"s, "http://a\0b/"s, "http://%C3%BC%7C/"s, "http://\u00FC%25/"s,
                                   "http://\uFF05\uFF10\uFF10.com/"s, "http://\u00FC\x7F/"s}) {
    auto parsed = parse_url(input);
    EXPECT_FALSE(parsed) << input << " gave " << parsed->href();
  }
}

TEST(UrlParser, RefusesWhatAnUploadCannotUse) {
  for (const char* input :
       {"not a url at all", "ftp://example.com/", "file:///tmp/x", "http://", "https://exa mple.com/", "http://[::1/",
        "http://example.com:65536/", "/relative/without/base"}) {
    EXPECT_FALSE(parse_url(input)) << input;
  }
}

TEST(UrlParser, SerialisesComponentsForTheWire) {
  auto url = parse_url("  HTTPS://User:Pa ss@EXAMPLE.com:443/a/./b/../c d?x=1 2&y='#frag ");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->href(), "https://User:Pa%20ss@example.com/a/c%20d?x=1%202&y=%27#frag");
  EXPECT_FALSE(url->port);
}

}  // namespace
}  // namespace veltro::url
