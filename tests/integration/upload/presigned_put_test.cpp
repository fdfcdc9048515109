// put_bytes_to_presigned_url against a local capture server: what goes on the wire, how answers and
// failures read, and how redirects are followed.
#include "upload/presigned_put.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture_client.h"
#include "node_peer.h"
#include "scoped_env.h"

namespace veltro::upload {
namespace {

using testing::captured_requests;
using testing::error_of;
using testing::NodePeer;
using ::testing::StartsWith;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class PresignedPutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new NodePeer(VELTRO_UPLOAD_PEERS "/capture_server.js"); }
  static void TearDownTestSuite() { delete server; }
  void SetUp() override {
    ASSERT_NE(server->port(), 0) << "capture server did not start (is node installed?)";
    captured_requests(server->origin());  // forget what earlier tests left
  }

  static Status put(const std::string& path, std::string_view body = "abc",
                    std::string_view content_type = "audio/wav") {
    return put_bytes_to_presigned_url(server->origin() + path, content_type, bytes_of(body));
  }

  static inline NodePeer* server = nullptr;
};

TEST_F(PresignedPutTest, SendsOnePutWithExactlyTheseHeaders) {
  ASSERT_TRUE(put("/bucket/key?X-Amz-Signature=abc", "hello", "audio/wav"));
  auto requests = captured_requests(server->origin());
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.target, "/bucket/key?X-Amz-Signature=abc");
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept", "Content-Type", "x-amz-server-side-encryption",
                                             "Content-Length"}));
  EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server->port()));
  EXPECT_EQ(request.header("Accept"), "*/*");
  EXPECT_EQ(request.header("Content-Type"), "audio/wav");
  EXPECT_EQ(request.header("x-amz-server-side-encryption"), "AES256");
  EXPECT_EQ(request.header("Content-Length"), "5");
  EXPECT_EQ(request.body_hex, "68656c6c6f");
}

TEST_F(PresignedPutTest, EmptyBodyAndEmptyContentTypeAreSentAsSuch) {
  ASSERT_TRUE(put("/empty", "", ""));
  auto requests = captured_requests(server->origin());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Content-Length"), "0");
  EXPECT_EQ(requests[0].header("Content-Type"), "");
  EXPECT_EQ(requests[0].body_length, 0u);
}

TEST_F(PresignedPutTest, SendsTheParsedSerialisationOfTheUrl) {
  std::string port = std::to_string(server->port());
  ASSERT_TRUE(put_bytes_to_presigned_url("  HTTP://127.0.0.1:" + port + "/a/./b/../c d\\e/%2e%2E/f?q=1 2'#frag", "x",
                                         bytes_of("abc")));
  auto requests = captured_requests(server->origin());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/a/c%20d/f?q=1%202%27");
  EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + port);
}

// An empty query is part of the URL: the request target keeps its "?", also in the whole URL that an
// HTTP proxy is sent (the capture server stands in for the proxy).
TEST_F(PresignedPutTest, AnEmptyQueryStaysInTheRequestTarget) {
  for (const auto& [path, target] :
       {std::pair{"/key?", "/key?"}, std::pair{"/key?#frag", "/key?"}, std::pair{"?", "/?"}}) {
    ASSERT_TRUE(put(path)) << path;
    auto requests = captured_requests(server->origin());
    ASSERT_EQ(requests.size(), 1u) << path;
    EXPECT_EQ(requests[0].target, target) << path;
  }
  const std::pair<const char*, const char*> proxied[] = {
      {"http://store.example/key?", "http://store.example/key?"},
      {"http://store.example/test?#", "http://store.example/test?"},
      {"http://user:secret@store.example:8080/key?a#f", "http://store.example:8080/key?a"},
      {"http://store.example?", "http://store.example/?"},
  };
  {
    // The requests are read back once the proxy is gone again, which they would otherwise go through.
    fakes::ScopedEnv proxy("http_proxy", server->origin());
    fakes::ScopedEnv no_proxy("no_proxy", std::nullopt), no_proxy_upper("NO_PROXY", std::nullopt);
    for (const auto& [url, target] : proxied) ASSERT_TRUE(put_bytes_to_presigned_url(url, "x", bytes_of("abc"))) << url;
  }
  auto requests = captured_requests(server->origin());
  ASSERT_EQ(requests.size(), std::size(proxied));
  for (std::size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].target, proxied[i].second) << proxied[i].first;
}

struct StatusCase {
  std::string path;
  std::optional<std::string> error;  // absent: success
};

TEST_F(PresignedPutTest, JudgesTheAnswerByItsStatus) {
  const std::string xml = "<?xml version=\"1.0\"?>\n<Error><Code>AccessDenied</Code></Error>";
  const StatusCase cases[] = {
      {"/status/200?text=ignored", std::nullopt},
      {"/status/204", std::nullopt},
      {"/status/299?text=ignored", std::nullopt},
      {"/status/300", "S3 upload failed (300 Multiple Choices)"},
      {"/status/403?text=%0A%20" +
           std::string(
               "%3C%3Fxml%20version%3D%221.0%22%3F%3E%0A%3CError%3E%3CCode%3EAccessDenied%3C%2FCode%3E%3C%2FError%3E") +
           "%0D%0A%20%09",
       "S3 upload failed (403 Forbidden): " + xml},
      {"/status/500", "S3 upload failed (500 Internal Server Error)"},
      {"/status/500?text=%20%20%0A%0A%20", "S3 upload failed (500 Internal Server Error)"},
      {"/status/599", "S3 upload failed (599 <unknown status code>)"},
      {"/status/400?hex=ff41c3e282ac",
       "S3 upload failed (400 Bad Request): \xEF\xBF\xBD"
       "A\xEF\xBF\xBD\xE2\x82\xAC"},
      {"/status/404?hex=e28083414243e3808020", "S3 upload failed (404 Not Found): ABC"},
  };
  for (const auto& test_case : cases) {
    auto outcome = put(test_case.path);
    if (test_case.error) {
      EXPECT_EQ(error_of(outcome), *test_case.error) << test_case.path;
    } else {
      EXPECT_TRUE(outcome) << test_case.path << ": " << outcome.error();
    }
  }
}

TEST_F(PresignedPutTest, RedirectsKeepThePutExceptSeeOther) {
  for (int code : {301, 302, 307, 308}) {
    ASSERT_TRUE(put("/redirect/" + std::to_string(code) + "/1", "body")) << code;
    auto requests = captured_requests(server->origin());
    ASSERT_EQ(requests.size(), 2u) << code;
    EXPECT_EQ(requests[1].method, "PUT") << code;
    EXPECT_EQ(requests[1].body_hex, "626f6479") << code;
    EXPECT_EQ(requests[1].header("x-amz-server-side-encryption"), "AES256") << code;
  }
  // A 303 would turn the request into a GET without the body: nothing was stored, and the upload fails
  // with the answer's status instead of following it.
  EXPECT_EQ(error_of(put("/redirect/303/2", "body")), "S3 upload failed (303 See Other)");
  EXPECT_EQ(captured_requests(server->origin()).size(), 1u);
}

TEST_F(PresignedPutTest, RedirectTargetsAreParsedAsUrlsAgainstTheCurrentOne) {
  ASSERT_TRUE(put("/redirect-to?code=307&location=..%2Fa%2F.%2Fb%2F..%2Fc%20d%5Ce%3Fq%3D1%202"));
  auto requests = captured_requests(server->origin());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/a/c%20d/e?q=1%202");
  EXPECT_EQ(requests[1].method, "PUT");
}

TEST_F(PresignedPutTest, OnlyTheWebsRedirectStatusesAreFollowed) {
  auto outcome = put("/redirect-to?code=300&location=%2Felsewhere");
  EXPECT_EQ(error_of(outcome), "S3 upload failed (300 Multiple Choices)");
  EXPECT_EQ(captured_requests(server->origin()).size(), 1u);
}

TEST_F(PresignedPutTest, FollowsTenRedirectsButNotEleven) {
  EXPECT_TRUE(put("/redirect/307/10"));
  EXPECT_EQ(captured_requests(server->origin()).size(), 11u);
  auto outcome = put("/redirect/307/11");
  EXPECT_EQ(error_of(outcome),
            "Upload request failed: error following redirect for url (" + server->origin() + "/redirect/307/0)");
}

TEST_F(PresignedPutTest, RedirectsOnlyToHttpAndHttps) {
  auto outcome = put("/redirect-to?code=302&location=file%3A%2F%2F%2Fetc%2Fpasswd");
  EXPECT_THAT(error_of(outcome), StartsWith("Upload request failed: error following redirect"));
}

TEST_F(PresignedPutTest, RequestsThatCannotBeSentFail) {
  EXPECT_EQ(error_of(put_bytes_to_presigned_url("plain words with spaces", "x", {})),
            "Upload request failed: builder error");
  EXPECT_EQ(error_of(put_bytes_to_presigned_url("ftp://127.0.0.1/x", "x", {})), "Upload request failed: builder error");
  for (std::string_view content_type :
       {std::string_view("audio/wav\r\nX-Injected: 1"), std::string_view("a\nb"), std::string_view("a\0b", 3)}) {
    EXPECT_EQ(error_of(put("/never", "abc", content_type)), "Upload request failed: builder error");
  }
  EXPECT_TRUE(captured_requests(server->origin()).empty());
  EXPECT_EQ(error_of(put_bytes_to_presigned_url("http://127.0.0.1:1/x?y#z", "x", {})),
            "Upload request failed: error sending request for url (http://127.0.0.1:1/x?y#z)");
}

}  // namespace
}  // namespace veltro::upload
