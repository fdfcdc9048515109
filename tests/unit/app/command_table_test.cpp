/*
 * Calls commands by name with JSON text through the fixture and compares the returned text or
 * error exactly, down to key order and byte offsets. A call can be refused for its name, for text
 * that is not JSON, or for a missing or mistyped argument; the JSON and argument tests also check
 * that the recorder stays idle. Calls within one test share the fake input and the recorder, so
 * samples can be delivered, and levels or a stop answered, only after a start. The stop and
 * recovery tests work on real files in a directory that TMPDIR points to.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_fixture.h"
#include "audio/journal.h"
#include "invalid_args.h"
#include "recordings/recovery.h"
#include "scoped_env.h"

namespace veltro::app {
namespace {

using fakes::FakeAudioInput;
using fakes::FakeDevice;

class CommandTableTest : public ::testing::Test, protected fakes::AppFixture {
 protected:
  // Both devices have the same name, so only the index tells them apart in an answer. gtest builds
  // a new fixture for each test, and a test that needs other devices replaces the whole list.
  CommandTableTest() { input->set_devices({FakeDevice{"a", "USB Mic"}, FakeDevice{"b", "USB Mic"}}); }
};

TEST_F(CommandTableTest, TakesOnlyExactNames) {
  EXPECT_TRUE(call("audio_capture_capabilities").has_value());
  // Names are matched whole and by case: a capital, a trailing space, a bare prefix and the empty
  // name all miss. The error quotes the name exactly as given, including the trailing space.
  for (std::string_view name : {"Audio_capture_capabilities", "audio_capture_capabilities ", "audio", "", "nope"})
    EXPECT_EQ(call(name).error(), "Command " + std::string(name) + " not found") << name;
}

TEST_F(CommandTableTest, AnswersByteExactJson) {
  EXPECT_EQ(call("audio_capture_capabilities").value(), R"({"system_audio_supported":true,"platform":"macos"})");
  EXPECT_EQ(call("audio_list_input_devices").value(), R"([{"index":0,"name":"USB Mic"},{"index":1,"name":"USB Mic"}])");
  // No devices is an empty array, not an error.
  input->set_devices({});
  EXPECT_EQ(call("audio_list_input_devices").value(), "[]");
}

// The first device is readable, yet the call answers with the second one's error. A list that
// merely skipped the bad device would shift the indexes after it, and an index is what the start
// command takes.
TEST_F(CommandTableTest, DeviceListFailsWholeOnOneUnreadableName) {
  FakeDevice bad{"c", "x"};
  bad.name_error = "A backend-specific error has occurred: core foundation failed to return device name string";
  input->set_devices({FakeDevice{"a", "USB Mic"}, bad});
  EXPECT_EQ(call("audio_list_input_devices").error(), *bad.name_error);
}

// Every malformed argument gets its exact error and starts nothing.
TEST_F(CommandTableTest, RefusesMalformedArguments) {
  const std::string start = "audio_start_recording";
  using fakes::invalid_args;
  using fakes::missing_key;
  // Numbers are judged by how they are written: 1.0 and 1e3 are whole in value but still refused,
  // and the error repeats the digits as typed. 18446744073709551616 is 2^64, one more than 64
  // unsigned bits can hold. The array `[0, true]` does not count as arguments by position, so the
  // first key is reported as missing.
  const struct {
    std::string command, args, error;
  } cases[] = {
      {start, R"({"includeSystemAudio":true})", missing_key("micDeviceIndex", start)},
      {start, R"({"micDeviceIndex":0})", missing_key("includeSystemAudio", start)},
      {start, R"({"micDeviceIndex":-1,"includeSystemAudio":true})",
       invalid_args("micDeviceIndex", start, "invalid type: number `-1`, expected an unsigned integer")},
      {start, R"({"micDeviceIndex":1.5,"includeSystemAudio":true})",
       invalid_args("micDeviceIndex", start, "invalid type: number `1.5`, expected an unsigned integer")},
      {start, R"({"micDeviceIndex":1.0,"includeSystemAudio":true})",
       invalid_args("micDeviceIndex", start, "invalid type: number `1.0`, expected an unsigned integer")},
      {start, R"({"micDeviceIndex":1e3,"includeSystemAudio":true})",
       invalid_args("micDeviceIndex", start, "invalid type: number `1e3`, expected an unsigned integer")},
      {start, R"({"micDeviceIndex":"0","includeSystemAudio":true})",
       invalid_args("micDeviceIndex", start, "invalid type: string, expected an unsigned integer")},
      {start, R"({"micDeviceIndex":null,"includeSystemAudio":true})",
       invalid_args("micDeviceIndex", start, "invalid type: null, expected an unsigned integer")},
      {start, R"({"micDeviceIndex":18446744073709551616,"includeSystemAudio":true})",
       invalid_args("micDeviceIndex", start,
                    "invalid type: number `18446744073709551616`, expected an unsigned integer")},
      {start, R"({"micDeviceIndex":0,"includeSystemAudio":1})",
       invalid_args("includeSystemAudio", start, "invalid type: number `1`, expected a boolean")},
      {start, R"([0, true])", missing_key("micDeviceIndex", start)},
      {"audio_set_mic_muted", R"({"muted":null})",
       invalid_args("muted", "audio_set_mic_muted", "invalid type: null, expected a boolean")},
      {"audio_set_mic_muted", R"({})", missing_key("muted", "audio_set_mic_muted")},
  };
  // The whole result is compared, so a call that wrongly succeeds fails here too, and the
  // arguments are printed to identify the row.
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), fail(c.error)) << c.args;
  // Checked once after all rows, since a start in any of them would still be running here.
  EXPECT_FALSE(recorder.is_recording());
}

// Text that is not well-formed JSON is refused as a whole, naming the fault, before any handler runs.
TEST_F(CommandTableTest, RefusesMalformedJsonBeforeAnyHandler) {
  // Offsets count bytes from zero. In `{"url":5,}` the comma is byte 8, so the missing key is
  // reported at byte 9, where the brace stands. Text that ends too early is reported at its
  // length, as with `{"muted":true` at byte 13.
  const auto malformed = [](std::string command, std::string reason) {
    return "invalid args for command `" + command + "`: malformed JSON: " + reason;
  };
  const std::string mute = "audio_set_mic_muted";
  // A zero ends its number, so in `{"muted":01}` the fault is the 1 at byte 10. A lone surrogate
  // is reported just after its escape (bytes 10 to 15, so 16), but bad UTF-8 at the first byte of
  // its sequence. The accented letter in the key takes two bytes, which is why that row says 18.
  // With 1025 opening brackets the last one, at byte 1024, is one level too deep.
  const struct {
    std::string command, args, error;
  } cases[] = {
      {mute, R"({"url":5,})", malformed(mute, "expected a key at byte 9")},
      {mute, R"({"a":nul,"muted":true})", malformed(mute, "invalid literal at byte 5")},
      {mute, R"({"muted":tru})", malformed(mute, "invalid literal at byte 9")},
      {mute, R"({"muted":true} x)", malformed(mute, "unexpected text after the value at byte 15")},
      {mute, R"({"muted":true}{})", malformed(mute, "unexpected text after the value at byte 14")},
      {mute, R"({"muted":true)", malformed(mute, "expected `,` or `}` at byte 13")},
      {mute, R"({"muted" true})", malformed(mute, "expected `:` at byte 9")},
      {mute, R"({muted:true})", malformed(mute, "expected a key at byte 1")},
      {mute, "", malformed(mute, "expected a value at byte 0")},
      {mute, "  ", malformed(mute, "expected a value at byte 2")},
      {mute, R"({"muted":01})", malformed(mute, "expected `,` or `}` at byte 10")},
      {mute, R"({"muted":-})", malformed(mute, "invalid number at byte 9")},
      {mute, R"({"muted":1.})", malformed(mute, "invalid number at byte 11")},
      {mute, R"({"muted":1e})", malformed(mute, "invalid number at byte 11")},
      {mute, R"({"muted":"\x"})", malformed(mute, "invalid escape in a string at byte 11")},
      {mute, R"({"muted":"\u12"})", malformed(mute, "invalid \\u escape in a string at byte 11")},
      {mute, R"({"muted":"\ud800"})", malformed(mute, "unpaired surrogate in a string at byte 16")},
      {mute, R"({"muted":"\udc00"})", malformed(mute, "unpaired surrogate in a string at byte 16")},
      {mute, "{\"muted\":\"a\tb\"}", malformed(mute, "control character in a string at byte 11")},
      {mute, "{\"muted\":\"\xff\"}", malformed(mute, "invalid UTF-8 at byte 10")},
      {mute, "{\"muted\":\"\xe2\x82\"}", malformed(mute, "invalid UTF-8 at byte 10")},  // a sequence cut short
      {mute, "{\"m\xc3\xa9\":1,\"muted\":\"\xed\xa0\x80\"}",
       malformed(mute, "invalid UTF-8 at byte 18")},  // a surrogate
      {mute, R"({"muted":"open)", malformed(mute, "unterminated string at byte 14")},
      {mute, std::string(1025, '[') + std::string(1025, ']'), malformed(mute, "nesting too deep at byte 1024")},
      // What the byte reader would otherwise have met.
      {"upload_presigned_put", R"({"body":[1,]})", malformed("upload_presigned_put", "expected a value at byte 11")},
      {"upload_presigned_put", R"({"body":[01]})", malformed("upload_presigned_put", "expected `,` or `]` at byte 10")},
      {"upload_presigned_put", R"({"body":[00]})", malformed("upload_presigned_put", "expected `,` or `]` at byte 10")},
      {"upload_presigned_put", R"({"body":[042]})",
       malformed("upload_presigned_put", "expected `,` or `]` at byte 10")},
      {"upload_presigned_put", R"({"body":[1 2]})",
       malformed("upload_presigned_put", "expected `,` or `]` at byte 11")},
      // More commas than half the text: more elements than the quick reading has room for.
      {"upload_presigned_put", R"({"body":[1,,,,,,,,,,]})",
       malformed("upload_presigned_put", "expected a value at byte 11")},
      {"audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":true,})",
       malformed("audio_start_recording", "expected a key at byte 46")},
  };
  // With no recording running, a mute command that reached its handler would answer "No active
  // recording". Rows such as `{"muted":true} x` therefore show that the fault after a usable value
  // is found first.
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), fail(c.error)) << c.args;
  EXPECT_FALSE(recorder.is_recording());
  // Well-formed text the quick reading of arrays hands over, and nesting up to the limit.
  EXPECT_EQ(call(mute, R"({"x":[1, "]", {"a":[]}, -0.5e+3, true, null],"muted":true})").error(), "No active recording");
  // Exactly 1024 levels are accepted. The text then fails only because an array has no `muted`
  // key.
  EXPECT_EQ(call(mute, std::string(1024, '[') + std::string(1024, ']')),
            fail(fakes::missing_key("muted", "audio_set_mic_muted")));
}

// Keys are compared as the page meant them, escapes resolved.
TEST_F(CommandTableTest, FindsKeysWrittenWithEscapes) {
  EXPECT_EQ(call("audio_set_mic_muted", R"({"\u006duted":true})").error(), "No active recording");
  ASSERT_TRUE(
      call("audio_start_recording", R"({"mic\u0044eviceIndex":0,"include\u0053ystemAudio":false})").has_value());
  EXPECT_TRUE(recorder.is_recording());
}

TEST_F(CommandTableTest, TakesTheLargestIndexAndIgnoresUnknownKeys) {
  // This is 2^64 - 1, the largest value the argument check lets through. It must reach the device
  // lookup unchanged, so the error comes from there and repeats every digit.
  EXPECT_EQ(
      call("audio_start_recording", R"({"micDeviceIndex":18446744073709551615,"includeSystemAudio":false})").error(),
      "No input device at index 18446744073709551615 (refresh the device list)");
  EXPECT_TRUE(
      call("audio_start_recording", R"({"extra":[1],"micDeviceIndex":0,"includeSystemAudio":false})").has_value());
  EXPECT_TRUE(recorder.is_recording());
}

TEST_F(CommandTableTest, StopWritesTheRecordingFile) {
  const fakes::TempDir temp("veltro-table");
  const std::filesystem::path& dir = temp.path();
  // TMPDIR has to be set while the recording is stopped, because the file is looked for in this
  // directory. The directory starts out empty, so whatever is found there came from this test.
  const fakes::ScopedEnv tmpdir("TMPDIR", dir.string());
  ASSERT_TRUE(call("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})").has_value());
  const float samples[] = {0.0f, 0.5f, -1.0f};
  ASSERT_TRUE(input->deliver(std::span<const float>(samples)));
  auto answer = call("audio_stop_recording");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // A default-made directory_iterator is the end of any listing. The parentheses matter: with
  // braces the vector would hold the two iterators instead of the entries between them.
  const auto files = std::vector(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
  ASSERT_EQ(files.size(), 1u);
  // The path in the answer must be the file that is really on disk, so it is built from the
  // listing.
  EXPECT_EQ(answer.value(), "{\"path\":\"" + files[0].path().string() + "\",\"size\":50}");
  // The first stop ended the recording, so a second one has nothing to stop and writes no other
  // file.
  EXPECT_EQ(call("audio_stop_recording").error(), "No active recording");
}

// A recording whose process ended while it ran comes back as a file, which the page can list until
// it is deleted; the journal of a recording still running is left alone.
TEST_F(CommandTableTest, RecoveredRecordingsAreListedWhileTheirFilesExist) {
  const std::filesystem::path dir = state.path() / "recordings";
  std::filesystem::create_directories(dir);
  const fakes::ScopedEnv tmpdir("TMPDIR", dir.string());
  {
    // Leaving this block destroys the journal object with its three samples written but nothing
    // finished, which stands in for a process that ended in mid-recording.
    auto interrupted = audio::Journal::create(*audio::journal_root(), audio::JournalManifest{48000, false, 48000, 1});
    ASSERT_TRUE(interrupted) << interrupted.error();
    const float samples[] = {0.0f, 0.5f, -1.0f};
    ASSERT_EQ(interrupted->sink(audio::Track::mic)->write(samples), 3u);
  }
  // The journal is already on disk, but it is not listed until recovery has turned it into a file.
  EXPECT_EQ(call("audio_recovered_recordings").value(), "[]");
  // Started before recovery runs, so that recovery meets two journals: the abandoned one and one
  // in use.
  ASSERT_TRUE(call("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})").has_value());

  ::testing::internal::CaptureStderr();
  recordings::recover_recordings();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state.journals().size(), 1u);  // the live one
  const auto files = std::vector(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
  // One file for two journals: only the abandoned one was turned into a recording.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(call("audio_recovered_recordings").value(),
            "[{\"path\":\"" + files[0].path().string() + "\",\"size\":50}]");
  // Nothing tells the application about the removal, so the second answer shows that the files are
  // looked up again on each call.
  std::filesystem::remove(files[0]);
  EXPECT_EQ(call("audio_recovered_recordings").value(), "[]");
}

TEST_F(CommandTableTest, LevelsAnswerInKeyOrder) {
  EXPECT_EQ(call("audio_input_levels").error(), "No active recording");
  ASSERT_TRUE(call("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})").has_value());
  // Levels keep their decimal part even when whole, and a track that has received nothing reads
  // 0.0.
  EXPECT_EQ(call("audio_input_levels").value(), R"({"mic":0.0,"meeting":0.0})");
  // Samples at both ends of the range give a microphone level of 1.0. The meeting level stays 0.0
  // because system audio is off.
  const float full_scale[] = {1.0f, -1.0f};
  ASSERT_TRUE(input->deliver(std::span<const float>(full_scale)));
  EXPECT_EQ(call("audio_input_levels").value(), R"({"mic":1.0,"meeting":0.0})");
}

}  // namespace
}  // namespace veltro::app
