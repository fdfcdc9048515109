#include "upload/presigned_put.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "upload/ca_bundle.h"
#include "upload/http_status.h"
#include "upload/url.h"

namespace veltro::upload {
namespace {

constexpr long max_redirects = 10;

void init_curl_once() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

// A header value as HTTP allows it: no control characters other than tab.
bool is_valid_header_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

struct Exchange {
  std::vector<std::uint8_t> body;
  std::size_t sent = 0;
  long final_status = 0;      // set when the head of a final response has arrived
  std::string error_body;     // the body of a failure answer
};

// libcurl's thread. Hands out the next piece of the body.
size_t read_body(char* buffer, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  size_t n = std::min(size * count, exchange.body.size() - exchange.sent);
  std::memcpy(buffer, exchange.body.data() + exchange.sent, n);
  exchange.sent += n;
  return n;
}

// libcurl's thread. Rewinds the body when a redirect repeats the request with it.
int seek_body(void* user, curl_off_t offset, int origin) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > exchange.body.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  exchange.sent = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

struct HeaderContext {
  CURL* handle;
  Exchange* exchange;
  bool location_seen = false;  // in the head being received
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::ranges::equal(text.substr(0, prefix.size()), prefix,
                            [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// libcurl's thread. At the end of a final response head (not 1xx, not a redirect libcurl follows),
// a success stops the transfer so that its body is never read.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& context = *static_cast<HeaderContext*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) context.location_seen = false;
  if (starts_with_ignoring_case(line, "location:")) context.location_seen = true;
  if (line != "\r\n" && line != "\n") return line.size();
  long status = 0;
  curl_easy_getinfo(context.handle, CURLINFO_RESPONSE_CODE, &status);
  bool redirect_to_follow = status >= 300 && status < 400 && context.location_seen;
  if (status < 200 || redirect_to_follow) return line.size();
  context.exchange->final_status = status;
  return status <= 299 ? 0 : line.size();
}

// libcurl's thread. Collects the body of a failure answer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.error_body.append(data, size * count);
  return size * count;
}

std::string with_url(std::string_view kind, std::string_view url) {
  return "Upload request failed: " + std::string(kind) + " for url (" + std::string(url) + ")";
}

// The one-line description of a transfer that produced no final response head.
std::string describe_transfer_failure(CURL* handle, CURLcode code, const std::string& href) {
  long redirects = 0;
  curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
  char* effective = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
  std::string current = redirects > 0 && effective ? effective : href;
  if (code == CURLE_TOO_MANY_REDIRECTS || (redirects > 0 && code == CURLE_UNSUPPORTED_PROTOCOL)) {
    char* next = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next);
    return with_url("error following redirect", next ? next : current);
  }
  if (code == CURLE_URL_MALFORMAT) return with_url("builder error", current);
  if (code == CURLE_READ_ERROR || code == CURLE_SEND_FAIL_REWIND) {
    return with_url("request or response body error", current);
  }
  return with_url("error sending request", current);
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

Status put_bytes_to_presigned_url(std::string_view url, std::string_view content_type,
                                  std::vector<std::uint8_t> body) {
  return put_bytes_to_presigned_url(url, content_type, std::move(body), ca_bundle());
}

Status put_bytes_to_presigned_url(std::string_view url, std::string_view content_type,
                                  std::vector<std::uint8_t> body,
                                  std::span<const unsigned char> root_certificates) {
  auto parsed = parse_url(url);
  if (!parsed || !is_valid_header_value(content_type)) return fail("Upload request failed: builder error");
  std::string href = parsed->href();
  auto target = *parsed;
  target.fragment.reset();  // never part of the request
  std::string target_href = target.href();

  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return fail("Upload request failed: builder error");
  CURL* curl = handle.get();

  // libcurl adds Host, "Accept: */*" and Content-Length itself; "Expect:" stops its 100-continue wait.
  // An empty value needs the ";" form: "Name:" alone would remove the header.
  std::string content_type_header =
      content_type.empty() ? "Content-Type;" : "Content-Type: " + std::string(content_type);
  curl_slist* raw_headers = nullptr;
  for (const char* line : {content_type_header.c_str(), "x-amz-server-side-encryption: AES256", "Expect:"}) {
    curl_slist* grown = curl_slist_append(raw_headers, line);
    if (!grown) {
      curl_slist_free_all(raw_headers);
      return fail("Upload request failed: builder error");
    }
    raw_headers = grown;
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);

  Exchange exchange{.body = std::move(body)};
  HeaderContext header_context{curl, &exchange};
  curl_blob roots{const_cast<unsigned char*>(root_certificates.data()), root_certificates.size(),
                  CURL_BLOB_NOCOPY};

  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, target_href.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // the path is already in its final form
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, max_redirects);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_body);
  curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seek_body);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header_context);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);  // the carried roots only

  CURLcode code = curl_easy_perform(curl);
  long status = exchange.final_status;
  if (status == 0 && code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) return fail(describe_transfer_failure(curl, code, href));
  if (status >= 200 && status <= 299) return {};

  // A body cut short counts as unreadable: its text is taken as empty.
  std::string text = code == CURLE_OK ? to_valid_utf8(exchange.error_body) : std::string();
  std::string_view trimmed = trim_white_space(text);
  std::string message = "S3 upload failed (" + status_line(status) + ")";
  if (!trimmed.empty()) message += ": " + std::string(trimmed);
  return fail(std::move(message));
}

}  // namespace veltro::upload
