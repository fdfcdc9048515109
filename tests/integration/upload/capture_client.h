/*
 * Fetches a peer's record of the requests it received and turns the JSON into structs that tests
 * can compare. `captured_requests` gets the text through `http_get` and parses it. A transfer or
 * parse failure gives an empty list, which looks the same as a peer that received nothing.
 */
#pragma once
// Reads what the test peers recorded or stored.
#include <curl/curl.h>
#include <simdjson.h>

#include <string>
#include <vector>

#include "base/ascii.h"

namespace veltro::upload::testing {

struct CapturedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::uint64_t body_length = 0;
  std::string body_hex;

  // The first match wins if a header was repeated. The marker tells a missing header from one sent
  // with an empty value.
  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (equals_ignoring_ascii_case(key, name)) return value;
    }
    return "<absent>";
  }
};

// The error text of a result, empty on success.
template <class R>
std::string error_of(const R& result) {
  return result ? std::string() : result.error();
}

struct HttpAnswer {
  long status = 0;  // 0: no answer
  std::string body;
};

// A plain GET to a test peer's control path.
inline HttpAnswer http_get(const std::string& url) {
  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
        // May run several times per answer, so it appends. Returning fewer bytes than were offered
        // would make curl abort the transfer.
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(curl);
  return answer;
}

inline std::vector<CapturedRequest> captured_requests(const std::string& origin) {
  std::string json = http_get(origin + "/__requests").body;

  std::vector<CapturedRequest> requests;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(json).get(root)) return requests;
  for (simdjson::dom::element entry : root.get_array()) {
    CapturedRequest request;
    request.method = std::string(entry["method"].get_string().value());
    request.target = std::string(entry["target"].get_string().value());
    auto raw = entry["headers"].get_array().value();
    // Names and values alternate in one flat array: [a, 1, b, 2] becomes (a, 1), (b, 2). A name
    // left without a value is ignored.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
      request.headers.emplace_back(std::string(raw.at(i).get_string().value()),
                                   std::string(raw.at(i + 1).get_string().value()));
    }
    request.body_length = entry["bodyLength"].get_uint64().value();
    request.body_hex = std::string(entry["bodyHex"].get_string().value());
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace veltro::upload::testing
