// The three commands through the command table on a headless shell, with recording files in a
// private temporary directory and the capture server as the store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app_fixture.h"
#include "capture_client.h"
#include "invalid_args.h"
#include "node_peer.h"
#include "temp_directory.h"

namespace veltro::app {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;
using upload::testing::captured_requests;
using upload::testing::error_of;
using upload::testing::NodePeer;
using upload::testing::SuiteDirectory;
using upload::testing::write_file;

// Runs the upload and delete commands against one capture server and one temporary directory
// shared by the whole suite. Starting a server for each test is avoided this way, but files one
// test leaves behind are still there for the next, so the tests use different recording numbers.
// The usual path is to write a file under recordings(), call a command with JSON arguments, then
// compare the answer, the file system and what the server captured.
class UploadCommandsTest : public ::testing::Test, protected fakes::AppFixture {
 protected:
  // The server is started before SuiteDirectory redirects TMPDIR. `temp` points into
  // temp_directory, so it may be used only while that object lives.
  static void SetUpTestSuite() {
    server = new NodePeer(VELTRO_UPLOAD_PEERS "/capture_server.js");
    temp_directory = new SuiteDirectory;
    temp = &temp_directory->path();
  }
  static void TearDownTestSuite() {
    delete server;
    delete temp_directory;
  }
  // A fatal assertion here makes gtest skip the test body, so no test runs against port 0. Reading
  // the captured requests discards what an earlier test sent, which lets each body count its own
  // from zero.
  void SetUp() override {
    ASSERT_NE(server->port(), 0) << "capture server did not start (is node installed?)";
    captured_requests(server->origin());
  }

  static fs::path recordings() { return temp_directory->recordings(); }

  // The path and URL go into the JSON unescaped, so neither may contain a quote or a backslash.
  // `store_path` may carry a query, as in "/status/403?text=denied".
  std::string upload_path_args(const fs::path& path, const std::string& store_path = "/store") {
    return R"({"url":")" + server->origin() + store_path + R"(","filePath":")" + path.string() +
           R"(","contentType":"audio/wav"})";
  }

  static inline NodePeer* server = nullptr;
  static inline SuiteDirectory* temp_directory = nullptr;
  static inline const fs::path* temp = nullptr;
};

TEST_F(UploadCommandsTest, UploadsBytesFromTheArguments) {
  EXPECT_EQ(call("upload_presigned_put", R"({"url":")" + server->origin() +
                                             R"(/bytes","body":[0,1,255],"contentType":"application/octet-stream"})"),
            Answer("null"));
  auto requests = captured_requests(server->origin());
  ASSERT_EQ(requests.size(), 1u);
  // Two hex digits per byte: 0, 1 and 255 become 00, 01 and ff.
  EXPECT_EQ(requests[0].body_hex, "0001ff");
}

TEST_F(UploadCommandsTest, ArgumentsAreDecodedInTableOrderBeforeAnythingIsSent) {
  auto answer =
      call("upload_presigned_put", R"({"url":")" + server->origin() + R"(/x","body":[256],"contentType":"a"})");
  EXPECT_EQ(error_of(answer), fakes::invalid_args("body", "upload_presigned_put",
                                                  "element 0: invalid value `256`, expected a byte (0 to 255)"));
  // Both `url` and `filePath` are absent here; the error names `url`, which shows that decoding
  // stops at the first key in table order.
  answer = call("upload_presigned_put_path", R"({"contentType":"a"})");
  EXPECT_EQ(error_of(answer), fakes::missing_key("url", "upload_presigned_put_path"));
  EXPECT_TRUE(captured_requests(server->origin()).empty());
}

TEST_F(UploadCommandsTest, FileIsRemovedOnlyAfterTheStoreAcceptedIt) {
  auto file = write_file(recordings() / "veltro-recording-1700000000000000001.wav", "RIFF1234");
  // The refused upload comes first and must leave the file, because the second call sends the same
  // one again.
  EXPECT_EQ(error_of(call("upload_presigned_put_path", upload_path_args(file, "/status/403?text=denied"))),
            "S3 upload failed (403 Forbidden): denied");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(call("upload_presigned_put_path", upload_path_args(file)), Answer("null"));
  EXPECT_FALSE(fs::exists(file));
  auto requests = captured_requests(server->origin());
  // The refused request was captured too, so the accepted one is at index 1. Its body is
  // "RIFF1234" in hex: 52 49 46 46, then 31 to 34.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body_hex, "5249464631323334");
}

// Only a redirect that keeps the PUT and its body can end in a stored file; a 303 would be followed with a
// GET, so it fails both commands with its status, and the recording file stays.
TEST_F(UploadCommandsTest, RedirectsEndInSuccessOnlyWhenTheyKeepThePut) {
  const std::pair<const char*, Answer> cases[] = {
      {"/redirect/307/1", Answer("null")},
      {"/redirect/308/1", Answer("null")},
      {"/redirect/303/1", fail("S3 upload failed (303 See Other)")},
  };
  for (const auto& [path, answer] : cases) {
    EXPECT_EQ(call("upload_presigned_put",
                   R"({"url":")" + server->origin() + path + R"(","body":[1],"contentType":"audio/wav"})"),
              answer)
        << path;
    // Written anew for each case, since an accepted upload has removed the file of the round
    // before.
    auto file = write_file(recordings() / "veltro-recording-1700000000000000002.wav", "RIFF");
    EXPECT_EQ(call("upload_presigned_put_path", upload_path_args(file, path)), answer) << path;
    // An answer with a value means success, so the file must exist exactly when there is an error.
    EXPECT_EQ(fs::exists(file), !answer.has_value()) << path;
    // Does nothing when the upload already removed the file; fs::remove then returns false and
    // does not throw.
    fs::remove(file);
  }
}

TEST_F(UploadCommandsTest, UnreadableFilesAreReportedAndLeftInPlace) {
  // The names follow the recording pattern, so these paths pass the path rule and the failure
  // comes from reading them.
  auto directory = recordings() / "veltro-recording-43.wav";
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here; a
  // command that simply opened it would hang the test.
  auto fifo = recordings() / "veltro-recording-44.wav";
  fs::create_directories(directory);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<fs::path, std::string> cases[] = {
      {recordings() / "veltro-recording-42.wav", "No such file or directory (os error 2)"},
      {directory, "Is a directory (os error 21)"},
      {fifo, "not a regular file"},
  };
  for (const auto& [path, reason] : cases) {
    EXPECT_EQ(error_of(call("upload_presigned_put_path", upload_path_args(path))),
              "Could not read recording file: " + reason);
  }
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(captured_requests(server->origin()).empty());
}

// A file that is already gone counts as deleted, so a repeated request gets the same answer as the
// first.
TEST_F(UploadCommandsTest, DeletingTwiceSucceedsBothTimes) {
  auto file = write_file(recordings() / "veltro-recording-7.wav");
  EXPECT_EQ(call("delete_recording_file", R"({"filePath":")" + file.string() + R"("})"), Answer("null"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(call("delete_recording_file", R"({"filePath":")" + file.string() + R"("})"), Answer("null"));
}

TEST_F(UploadCommandsTest, OnlyRecordingPathsAreTouched) {
  fs::create_directories(*temp / "elsewhere");
  fs::create_directories(recordings() / "sub");
  auto outside = write_file(*temp / "elsewhere" / "veltro-recording-5.wav");
  auto inside_sub = write_file(recordings() / "sub" / "veltro-recording-6.wav");
  auto victim = write_file(*temp / "victim.wav", "secret");
  // Through this link an accepted file name appears below recordings() while the file really lives
  // in "elsewhere".
  fs::create_directory_symlink(*temp / "elsewhere", recordings() / "linked");
  // Here the name and the directory are both acceptable, and only the link's target lies outside.
  fs::create_symlink(victim, recordings() / "veltro-recording-8.wav");
  // Each name breaks the pattern in one way: wrong extension, missing prefix, a letter after the
  // digits, no digits at all.
  for (auto name : {"veltro-recording-9.txt", "recording-9.wav", "veltro-recording-9a.wav", "veltro-recording-.wav"})
    write_file(recordings() / name);

  // `path` is what the command is given and `untouched` the file that must survive. They differ
  // where the path leads elsewhere through ".." or a link.
  struct Refused {
    fs::path path;
    fs::path untouched;
  };
  const Refused cases[] = {
      {outside, outside},
      {inside_sub, inside_sub},
      {recordings() / "veltro-recording-9.txt", recordings() / "veltro-recording-9.txt"},
      {recordings() / "recording-9.wav", recordings() / "recording-9.wav"},
      {recordings() / "veltro-recording-9a.wav", recordings() / "veltro-recording-9a.wav"},
      {recordings() / "veltro-recording-.wav", recordings() / "veltro-recording-.wav"},
      {recordings() / ".." / "elsewhere" / "veltro-recording-5.wav", outside},
      {recordings() / "linked" / "veltro-recording-5.wav", outside},
      {recordings() / "veltro-recording-8.wav", victim},
  };
  for (const auto& refused : cases) {
    auto file = refused.path.string();
    auto uploaded = call("upload_presigned_put_path", upload_path_args(refused.path));
    // Only the start is compared, so the reason that follows may differ from case to case.
    EXPECT_THAT(error_of(uploaded), StartsWith("Could not read recording file: ")) << file;
    auto deleted = call("delete_recording_file", R"({"filePath":")" + file + R"("})");
    EXPECT_THAT(error_of(deleted), StartsWith("Could not delete recording file: ")) << file;
    EXPECT_TRUE(fs::exists(refused.untouched)) << file;
  }
  // fs::exists follows links, so finding the victim above does not prove that the link itself was
  // left alone.
  EXPECT_TRUE(fs::is_symlink(recordings() / "veltro-recording-8.wav"));
  EXPECT_TRUE(captured_requests(server->origin()).empty());
}

TEST_F(UploadCommandsTest, RecordingPathThroughDotSegmentsInsideTheDirectoryIsAccepted) {
  auto file = write_file(recordings() / "veltro-recording-11.wav");
  auto indirect = recordings() / "sub2" / ".." / "." / "veltro-recording-11.wav";
  // The directory must exist, because the file system resolves "sub2/.." by passing through sub2.
  fs::create_directories(recordings() / "sub2");
  EXPECT_EQ(call("delete_recording_file", R"({"filePath":")" + indirect.string() + R"("})"), Answer("null"));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace veltro::app
