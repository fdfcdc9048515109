// Uploads against servers that misbehave on purpose (peers/hostile_server.js), one case each: what a
// hostile or broken peer can make an upload do, and that the recording stays whenever it fails.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "capture_client.h"
#include "file_contents.h"
#include "node_peer.h"
#include "temp_directory.h"
#include "upload/presigned_put.h"
#include "upload/recording_file_body.h"

namespace veltro::upload {
namespace {

namespace fs = std::filesystem;
using testing::captured_requests;
using testing::error_of;
using testing::NodePeer;
using testing::SuiteDirectory;

std::string upload_path_args(const std::string& url, const fs::path& path) {
  return R"({"url":")" + url + R"(","filePath":")" + path.string() + R"(","contentType":"audio/wav"})";
}

fs::path write_recording(const fs::path& path, std::size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, 'r');
  return path;
}

class HostilePeerTest : public ::testing::Test, protected fakes::AppFixture {
 protected:
  static void SetUpTestSuite() {
    capture = new NodePeer(VELTRO_UPLOAD_PEERS "/capture_server.js");
    temp_directory = new SuiteDirectory;
  }
  static void TearDownTestSuite() {
    delete capture;
    delete temp_directory;
  }
  void SetUp() override {
    ASSERT_NE(capture->port(), 0) << "capture server did not start (is node installed?)";
    ASSERT_NE(hostile.port(), 0) << "hostile server did not start";
    captured_requests(capture->origin());
  }

  static fs::path recordings() { return temp_directory->recordings(); }

  static inline NodePeer* capture = nullptr;
  static inline SuiteDirectory* temp_directory = nullptr;
  // Declared after the fixture's members and so stopped before them: its end releases the uploads
  // it holds, which the shell's destruction waits for.
  NodePeer hostile{VELTRO_UPLOAD_PEERS "/hostile_server.js"};
};

// More stalled exchanges than any fixed set of workers the shell ever had, then an upload to a
// working store: it must not wait for them.
TEST_F(HostilePeerTest, StalledServersDoNotHoldBackLaterUploads) {
  std::vector<std::future<app::Answer>> stalled;
  for (int i = 0; i < 8; ++i) {
    auto promise = std::make_shared<std::promise<app::Answer>>();
    stalled.push_back(promise->get_future());
    table.handle("upload_presigned_put", R"({"url":")" + hostile.origin() + R"(/stall","body":[1],"contentType":""})",
                 {}, [promise](app::Answer answer) { promise->set_value(std::move(answer)); });
  }
  auto promise = std::make_shared<std::promise<app::Answer>>();
  auto later = promise->get_future();
  table.handle("upload_presigned_put", R"({"url":")" + capture->origin() + R"(/later","body":[2],"contentType":""})",
               {}, [promise](app::Answer answer) { promise->set_value(std::move(answer)); });
  // A guard against hanging forever, not a speed bar.
  ASSERT_EQ(later.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(later.get(), app::Answer("null"));
  for (auto& answer : stalled) EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
}

// A success that arrives before the server had the body proves nothing was stored.
TEST_F(HostilePeerTest, SuccessBeforeTheBodyWasReadFailsAndKeepsTheFile) {
  auto file = write_recording(recordings() / "veltro-recording-100.wav", 32 << 20);
  std::string url = hostile.origin() + "/early-ok";
  EXPECT_EQ(error_of(call("upload_presigned_put_path", upload_path_args(url, file))),
            "Upload request failed: error sending request for url (" + url + ")");
  EXPECT_TRUE(fs::exists(file));
}

// A failure answer with an unending body: its first MiB is quoted, the rest read and dropped.
TEST_F(HostilePeerTest, FailureBodiesAreQuotedUpToOneMebibyte) {
  auto outcome = put_bytes_to_presigned_url(hostile.origin() + "/flood/64", "audio/wav", {1, 2, 3});
  EXPECT_EQ(error_of(outcome), "S3 upload failed (403 Forbidden): " + std::string(1 << 20, 'x'));
}

// Read failures during the transfer end it with the read's own text; nothing is stored.
TEST_F(HostilePeerTest, AFileThatShrinksWhileSentFailsTheUpload) {
  auto file = write_recording(recordings() / "veltro-recording-101.wav", 4 << 20);
  auto body = open_recording_file(file);
  ASSERT_TRUE(body) << body.error();
  fs::resize_file(file, 1 << 20);
  EXPECT_EQ(error_of(put_to_presigned_url(capture->origin() + "/store", "audio/wav", **body)),
            "Could not read recording file: it became shorter while it was sent");
  EXPECT_TRUE(captured_requests(capture->origin()).empty());
}

// A certificate for 127.0.0.1, made with the openssl tool, for an HTTPS peer.
struct TlsIdentity {
  fakes::TempDir directory{"veltro-upload-test"};
  fs::path certificate = directory.path() / "certificate.pem";
  fs::path key = directory.path() / "key.pem";
  bool made = std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                           "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                           key.string() + " -out " + certificate.string() + " 2>/dev/null")
                              .c_str()) == 0;
};

TEST(HttpsRedirects, NeverLeadFromHttpsToHttp) {
  TlsIdentity identity;
  ASSERT_TRUE(identity.made);
  NodePeer tls_peer(VELTRO_UPLOAD_PEERS "/hostile_server.js", {identity.certificate, identity.key});
  NodePeer store(VELTRO_UPLOAD_PEERS "/capture_server.js");
  ASSERT_NE(tls_peer.port(), 0);
  const std::string roots = fakes::file_contents(identity.certificate);
  std::span<const unsigned char> root_certificates(reinterpret_cast<const unsigned char*>(roots.data()), roots.size());

  std::string tls_origin = "https://127.0.0.1:" + std::to_string(tls_peer.port());
  std::string plain_target = store.origin() + "/store";
  auto downgraded = put_bytes_to_presigned_url(tls_origin + "/redirect-to?location=" + plain_target, "audio/wav",
                                               {1, 2, 3}, root_certificates);
  EXPECT_EQ(error_of(downgraded), "Upload request failed: error following redirect for url (" + plain_target + ")");
  EXPECT_TRUE(captured_requests(store.origin()).empty());
  // Within https a redirect is followed as before.
  auto kept =
      put_bytes_to_presigned_url(tls_origin + "/redirect-to?location=/ok", "audio/wav", {1, 2, 3}, root_certificates);
  EXPECT_TRUE(kept) << kept.error();
}

}  // namespace
}  // namespace veltro::upload
