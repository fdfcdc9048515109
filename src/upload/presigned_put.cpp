#include "upload/presigned_put.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/c_boundary.h"
#include "base/utf8.h"
#include "upload/ca_bundle.h"
#include "upload/http_status.h"
#include "upload/proxy.h"
#include "url/url.h"

namespace veltro::upload {

using url::parse_url;
using url::Url;

namespace {

constexpr long max_redirects = 10;
// libcurl copies the body into its upload buffer before sending; its 64 KB default makes a recording
// of hundreds of megabytes thousands of small writes to the socket.
constexpr long upload_buffer_size = 1024 * 1024;
// The part of a failure answer's body that is kept and quoted; the rest is read and dropped.
constexpr std::size_t max_error_body = 1024 * 1024;
// Probes after a minute without traffic end an exchange whose peer is gone, while one that is merely
// slow goes on for as long as the peer answers them.
constexpr long keepalive_idle_seconds = 60;
constexpr long keepalive_interval_seconds = 15;
// The longest connect time libcurl takes (its milliseconds are an int): about 24 days, no limit in practice.
constexpr long no_connect_time_limit = std::numeric_limits<int>::max();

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

// The redirects that keep the PUT and its body; any other 3xx answer is final. A 303 See Other would
// turn the request into a GET without the recording, so it fails with its status like any refusal: the
// store never accepted the file, and the caller must not take it for stored.
bool is_redirect_status(long status) { return status == 301 || status == 302 || status == 307 || status == 308; }

// One request of the call: the body it sends and what came back.
struct Exchange {
  RequestBody& body;
  std::uint64_t body_size = 0;
  std::uint64_t handed_out = 0;  // bytes of the body given to libcurl
  std::optional<std::string> read_error;
  long final_status = 0;                // set when the head of a final or redirect answer has arrived
  bool body_sent = false;               // the whole body was on the wire when that head arrived
  std::optional<std::string> location;  // of the head being received
  std::string error_body;               // the kept part of a failure answer's body

  void start_request() {
    body_size = body.size();
    handed_out = 0;
    read_error.reset();
    final_status = 0;
    body_sent = false;
    location.reset();
    error_body.clear();
  }
};

// libcurl's thread. Hands out the next piece of the body; a failed read ends the transfer.
size_t read_body(char* buffer, size_t size, size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  return at_c_boundary(size_t{CURL_READFUNC_ABORT}, [&]() -> size_t {
    auto n = static_cast<size_t>(std::min<std::uint64_t>(size * count, exchange.body_size - exchange.handed_out));
    if (auto read = exchange.body.read(exchange.handed_out, {reinterpret_cast<std::uint8_t*>(buffer), n}); !read) {
      exchange.read_error = std::move(read.error());
      return CURL_READFUNC_ABORT;
    }
    exchange.handed_out += n;
    return n;
  });
}

// libcurl's thread. Rewinds the body when libcurl repeats a request on a fresh connection.
int seek_body(void* user, curl_off_t offset, int origin) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > exchange.body_size) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  exchange.handed_out = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

struct HeaderContext {
  CURL* handle;
  Exchange* exchange;
};

std::string_view trim_http_white_space(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Whether every byte of the request's body has gone out on the wire.
bool whole_body_sent(CURL* handle, const Exchange& exchange) {
  curl_off_t uploaded = 0;
  curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  return static_cast<std::uint64_t>(uploaded) >= exchange.body_size;
}

// libcurl's thread. At the end of a head that is not 1xx, a success or a redirect stops the transfer
// so that its body is never read; a failure answer goes on to its body.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& context = *static_cast<HeaderContext*>(user);
  auto& exchange = *context.exchange;
  return at_c_boundary(size_t{0}, [&]() -> size_t {
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) exchange.location.reset();
    constexpr std::string_view location_name = "location:";
    if (starts_with_ignoring_ascii_case(line, location_name)) {
      exchange.location = std::string(trim_http_white_space(line.substr(location_name.size())));
    }
    if (line != "\r\n" && line != "\n") return line.size();
    long status = 0;
    curl_easy_getinfo(context.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return line.size();
    exchange.final_status = status;
    exchange.body_sent = whole_body_sent(context.handle, exchange);
    bool redirect = is_redirect_status(status) && exchange.location;
    return status <= 299 || redirect ? 0 : line.size();
  });
}

// libcurl's thread. Keeps the start of a failure answer's body and drops the rest.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  return at_c_boundary(size_t{0}, [&]() -> size_t {
    std::size_t kept = std::min(size * count, max_error_body - exchange.error_body.size());
    exchange.error_body.append(data, kept);
    return size * count;
  });
}

std::string with_url(std::string_view kind, std::string_view url) {
  return "Upload request failed: " + std::string(kind) + " for url (" + std::string(url) + ")";
}

// The one-line description of a request that produced no answer head.
std::string describe_transfer_failure(CURLcode code, const std::string& href) {
  if (code == CURLE_URL_MALFORMAT) return with_url("builder error", href);
  if (code == CURLE_READ_ERROR || code == CURLE_SEND_FAIL_REWIND) {
    return with_url("request or response body error", href);
  }
  return with_url("error sending request", href);
}

// "S3 upload failed (...)" for a final answer outside 2xx, quoting its body.
std::string describe_refusal(long status, CURLcode code, const std::string& body) {
  // A body cut short counts as unreadable: its text is taken as empty.
  std::string text = code == CURLE_OK ? to_valid_utf8(body) : std::string();
  std::string_view trimmed = trim_white_space(text);
  std::string message = "S3 upload failed (" + status_line(status) + ")";
  if (!trimmed.empty()) message += ": " + std::string(trimmed);
  return message;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Null when libcurl runs out of memory.
HeaderList make_header_list(std::initializer_list<const char*> lines) {
  HeaderList list;
  for (const char* line : lines) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (!grown) return nullptr;
    (void)list.release();
    list.reset(grown);
  }
  return list;
}

// The request line's URL: the serialisation without its fragment, which never goes on the wire.
std::string request_href(Url url) {
  url.fragment.reset();
  return url.href();
}

// The absolute URL an HTTP proxy is sent for a plain http request: without the fragment and the user's
// credentials. libcurl writes its own without an empty query ("?"), which is part of the URL.
std::string proxy_request_target(Url url) {
  url.username.clear();
  url.password.clear();
  return request_href(std::move(url));
}

// The options every request of the call shares. The exchange, the header context, the roots and the headers
// must outlive the handle's transfers.
void configure(CURL* curl, Exchange& exchange, HeaderContext& header_context, curl_blob& roots, curl_slist* headers) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // the path is already in its final form
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed below, so that each target is parsed as a WHATWG URL, which libcurl's own
  // following does not do.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // No time limit on connecting either, TLS handshake included, as on every other wait of the upload
  // (libcurl's default gives up after 300 s; zero would mean that default): the keepalive probes end
  // an exchange whose peer is gone.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, no_connect_time_limit);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, keepalive_idle_seconds);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, keepalive_interval_seconds);
  curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_size);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_body);
  curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seek_body);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header_context);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);  // the carried roots only
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // The proxy is chosen below for each target; libcurl then applies no exceptions of its own.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
}

class BytesBody final : public RequestBody {
 public:
  explicit BytesBody(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Status read(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::memcpy(into.data(), bytes_.data() + offset, into.size());
    return {};
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

Status put_to_presigned_url(std::string_view url, std::string_view content_type, RequestBody& body) {
  return put_to_presigned_url(url, content_type, body, ca_bundle());
}

Status put_to_presigned_url(std::string_view url, std::string_view content_type, RequestBody& body,
                            std::span<const unsigned char> root_certificates) {
  auto parsed = parse_url(url);
  if (!parsed || !is_valid_header_value(content_type)) return fail("Upload request failed: builder error");

  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return fail("Upload request failed: builder error");
  CURL* curl = handle.get();

  // libcurl adds Host, "Accept: */*" and Content-Length itself; "Expect:" stops its 100-continue wait.
  // An empty value needs the ";" form: "Name:" alone would remove the header.
  std::string content_type_header =
      content_type.empty() ? "Content-Type;" : "Content-Type: " + std::string(content_type);
  constexpr const char* encryption_header = "x-amz-server-side-encryption: AES256";
  HeaderList headers = make_header_list({content_type_header.c_str(), encryption_header, "Expect:"});
  if (!headers) return fail("Upload request failed: builder error");

  Exchange exchange{.body = body};
  HeaderContext header_context{curl, &exchange};
  curl_blob roots{const_cast<unsigned char*>(root_certificates.data()), root_certificates.size(), CURL_BLOB_NOCOPY};

  configure(curl, exchange, header_context, roots, headers.get());

  Url target = std::move(*parsed);
  for (long redirects = 0;; ++redirects) {
    std::string href = target.href();
    std::string wire_href = request_href(target);
    curl_easy_setopt(curl, CURLOPT_URL, wire_href.c_str());
    auto proxy = proxy_for(target, process_environment);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy ? proxy->c_str() : "");  // "": none, whatever the environment says
    std::string proxy_target =
        proxy && is_http_proxy(*proxy) && target.scheme == "http" ? proxy_request_target(target) : std::string();
    curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, proxy_target.empty() ? nullptr : proxy_target.c_str());
    exchange.start_request();
    CURLcode code = curl_easy_perform(curl);
    if (exchange.read_error) return fail(std::move(*exchange.read_error));
    long status = exchange.final_status;
    if (status == 0 && code == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      exchange.body_sent = whole_body_sent(curl, exchange);
    }
    if (status == 0) return fail(describe_transfer_failure(code, href));
    // A success counts only for a body the server had in full: one that answers early may not have
    // stored it.
    if (status >= 200 && status <= 299) {
      if (!exchange.body_sent) return fail(with_url("error sending request", href));
      return {};
    }
    if (!is_redirect_status(status) || !exchange.location) {
      return fail(describe_refusal(status, code, exchange.error_body));
    }

    auto next = parse_url(*exchange.location, &target);
    if (!next) return fail(with_url("error following redirect", href));
    if (!next->fragment) next->fragment = target.fragment;  // the web keeps the fragment across redirects
    if (redirects == max_redirects) return fail(with_url("error following redirect", next->href()));
    // The recording never leaves TLS once it is in it.
    if (target.scheme == "https" && next->scheme == "http") {
      return fail(with_url("error following redirect", next->href()));
    }
    target = std::move(*next);
  }
}

Status put_bytes_to_presigned_url(std::string_view url, std::string_view content_type, std::vector<std::uint8_t> body) {
  return put_bytes_to_presigned_url(url, content_type, std::move(body), ca_bundle());
}

Status put_bytes_to_presigned_url(std::string_view url, std::string_view content_type, std::vector<std::uint8_t> body,
                                  std::span<const unsigned char> root_certificates) {
  BytesBody bytes(std::move(body));
  return put_to_presigned_url(url, content_type, bytes, root_certificates);
}

}  // namespace veltro::upload
