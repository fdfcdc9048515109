// The upload commands against an S3-compatible store that checks presigned signatures: the bytes
// arrive exactly, and a URL the store refuses gives S3's own answer and keeps the recording.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_fixture.h"
#include "capture_client.h"
#include "node_peer.h"
#include "temp_directory.h"

namespace veltro::upload {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using testing::http_get;
using testing::NodePeer;
using ::testing::StartsWith;
using testing::SuiteDirectory;
using testing::write_file;

class S3StoreTest : public ::testing::Test, protected fakes::AppFixture {
 protected:
  static void SetUpTestSuite() {
    temp = new SuiteDirectory;
    fs::create_directory(temp->path() / "store");
    store = new NodePeer(VELTRO_UPLOAD_PEERS "/s3_store.js", {(temp->path() / "store").string()});
  }
  static void TearDownTestSuite() {
    delete store;
    delete temp;
  }
  void SetUp() override {
    ASSERT_NE(store->port(), 0) << "S3 store did not start (node, and npm ci in " VELTRO_UPLOAD_PEERS "?)";
  }

  static fs::path recordings() { return temp->recordings(); }

  // A presigned PUT URL for `key`; `query` adds presigning options (expiresIn, signedSecondsAgo).
  static std::string presign(const std::string& key, const std::string& query = "") {
    auto answer = http_get(store->origin() + "/__presign?key=" + key + query);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body;
  }

  // The object's bytes; absent when the store has no such object.
  static std::optional<std::string> stored(const std::string& key) {
    auto answer = http_get(store->origin() + "/__object?key=" + key);
    if (answer.status == 404) return std::nullopt;
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body;
  }

  static std::string path_args(const std::string& url, const fs::path& file) {
    return R"({"url":")" + url + R"(","filePath":")" + file.string() + R"(","contentType":"audio/wav"})";
  }

  static inline SuiteDirectory* temp = nullptr;
  static inline NodePeer* store = nullptr;
};

std::string every_byte_value() {
  std::string bytes;
  for (int round = 0; round < 300; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>((value * 7 + round) & 0xFF);
  }
  return bytes;
}

TEST_F(S3StoreTest, BothUploadsStoreTheBytesExactly) {
  const std::string content = every_byte_value();
  auto file = write_file(recordings() / "veltro-recording-1700000000000000001.wav", content);
  EXPECT_EQ(call("upload_presigned_put_path", path_args(presign("from-file.wav"), file)), app::Answer("null"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(stored("from-file.wav"), content);

  std::string body = "[";
  for (int value = 0; value < 256; ++value) body += std::to_string(value) + (value < 255 ? "," : "]");
  EXPECT_EQ(call("upload_presigned_put", R"({"url":")" + presign("from-bytes.wav") + R"(","body":)" + body +
                                             R"(,"contentType":"application/octet-stream"})"),
            app::Answer("null"));
  std::string expected;
  for (int value = 0; value < 256; ++value) expected += static_cast<char>(value);
  EXPECT_EQ(stored("from-bytes.wav"), expected);
}

struct RefusedUrl {
  std::string name;
  std::string s3_code;
  std::string (*url)(const std::string& key);
};

TEST_F(S3StoreTest, RefusedUrlGivesS3sAnswerAndKeepsTheFileUntilARetrySucceeds) {
  const RefusedUrl cases[] = {
      {"tampered", "SignatureDoesNotMatch",
       [](const std::string& key) {
         auto url = presign(key);
         url.replace(url.find("X-Amz-Expires=900"), 17, "X-Amz-Expires=901");  // a longer life than signed
         return url;
       }},
      {"expired", "AccessDenied",
       [](const std::string& key) { return presign(key, "&expiresIn=60&signedSecondsAgo=120"); }},
  };
  int number = 10;
  for (const auto& refused : cases) {
    const std::string key = refused.name + ".wav";
    auto file = write_file(recordings() / ("veltro-recording-" + std::to_string(++number) + ".wav"), refused.name);
    auto answer = call("upload_presigned_put_path", path_args(refused.url(key), file));
    const std::string error = answer ? std::string() : answer.error();
    EXPECT_THAT(error, StartsWith("S3 upload failed (403 Forbidden): <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<Error><Code>" +
                                  refused.s3_code + "</Code>"))
        << refused.name;
    EXPECT_THAT(error, EndsWith("</Error>")) << refused.name;  // the store's newline trimmed
    EXPECT_TRUE(fs::exists(file)) << refused.name;
    EXPECT_EQ(stored(key), std::nullopt) << refused.name;

    EXPECT_EQ(call("upload_presigned_put_path", path_args(presign(key), file)), app::Answer("null")) << refused.name;
    EXPECT_FALSE(fs::exists(file)) << refused.name;
    EXPECT_EQ(stored(key), refused.name);
  }
}

}  // namespace
}  // namespace veltro::upload
