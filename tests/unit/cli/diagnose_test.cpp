// The diagnose report's portable parts: the display server from the session, and the JSON document
// with each part's value or failure in its place and no secret in any text.
#include "cli/diagnose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>

namespace veltro::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks the choice of display server from two session variables, then the report as JSON. For the
// latter, report_with_failures builds a report by hand that mixes values with failures,
// diagnose_json turns it into text, and simdjson parses that text so that single places can be
// read by JSON pointer. Planted secrets and a broken byte in the report show that texts are
// cleaned on their way into the document.
TEST(Diagnose, DisplayServerFromTheSession) {
  const struct {
    // Null stands for an unset variable, and an empty one counts the same. Wayland wins when both
    // are set, as in the first row.
    const char* wayland;
    const char* display;
    std::string_view server;
  } cases[] = {
      {"wayland-0", ":0", "wayland"},
      {"wayland-0", nullptr, "wayland"},
      {nullptr, ":1", "x11"},
      {"", ":1", "x11"},
      {"", "", "none"},
      {nullptr, nullptr, "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(display_server(c.wayland, c.display), c.server)
        << (c.wayland ? c.wayland : "(unset)") << " " << (c.display ? c.display : "(unset)");
}

// Both planted secrets contain the word SECRET, so one search of the finished document finds
// either of them. A new secret added here needs that word too.
DiagnoseReport report_with_failures() {
  DiagnoseReport report;
  report.build = {.bundle_id = "example.veltro.desktop", .version = "1.2.3", .build_type = "Release"};
  // The bwrap text is the reason the sandbox cannot run; its presence is what makes
  // /sandbox/available false. The two failures at the end are the notification server's and the
  // tray host's.
  report.platform = {
      platform::ToolkitVersions{"2.50.6", "3.24.38"}, "bwrap: setting up uid map: Permission denied",
      platform::SoundServerFacts{
          "pulseaudio", "16.1", {"mic", "https://x.example/?token=SOURCESECRET"}, {"speakers"}, "mic", "speakers"},
      fail("The name org.freedesktop.Notifications was not provided by any .service files"), fail("bus gone")};
  report.display_server = "x11";
  // The device itself is listed with has_input true while its running state failed, so an error
  // can sit inside an otherwise good entry.
  report.call_detection = {{false, false},
                           std::vector<app::DeviceActivityView>{{3, true, fail("stream list failed")}},
                           fail("Connection refused")};
  // Failures sit at two depths: the data folder as a whole, and the file list of journal 456,
  // whose neighbour 123 must still show its files.
  report.folders = {{fail("no data directory")},
                    {std::filesystem::path("/state/app"), true},
                    {std::filesystem::path("/cache/app"), false},
                    {std::filesystem::path("/tmp"), true},
                    std::vector<JournalFiles>{{"123", std::vector<NamedSize>{{"manifest", 90}, {"mic.f32", 4}}},
                                              {"456", fail("/state/app/journal/456: Permission denied")}},
                    std::vector<NamedSize>{{"veltro-recording-5.wav", 44}}};
  report.log_file = std::filesystem::path("/state/app/log");
  // The lone 0xFF byte is not valid UTF-8 and must come out as U+FFFD, or the document would not
  // parse.
  report.log_lines = std::vector<std::string>{"[veltro] load https://app.example/?code=LOGSECRET", "bad \xFF byte"};
  return report;
}

TEST(Diagnose, EachPartIsItsValueOrItsErrorAndNoTextKeepsASecret) {
  const std::string json = diagnose_json(report_with_failures());
  // Searches the raw text rather than chosen fields, so a secret is also caught in a place the
  // table below does not list.
  EXPECT_THAT(json, Not(HasSubstr("SECRET")));
  // Must outlive report, which refers to the parsed document the parser holds.
  simdjson::dom::parser parser;
  simdjson::dom::element report;
  ASSERT_EQ(parser.parse(json).get(report), simdjson::SUCCESS) << json;  // valid UTF-8 included
  // A pointer that leads nowhere, or to something other than a string, gives "<missing>", so the
  // comparison fails with the pointer named and the other fields are still checked.
  const auto text = [&](const char* pointer) {
    std::string_view value;
    return report.at_pointer(pointer).get(value) == simdjson::SUCCESS ? std::string(value) : "<missing>";
  };
  const struct {
    const char* pointer;
    std::string value;
  } fields[] = {
      {"/application/version", "1.2.3"},
      {"/application/build_type", "Release"},
      {"/toolkit/webkit_gtk", "2.50.6"},
      {"/display_server", "x11"},
      {"/sandbox/reason", "bwrap: setting up uid map: Permission denied"},
      {"/sound_server/sources/1", "https://x.example/?[redacted]"},
      {"/sound_server/default_sink", "speakers"},
      {"/notification_server/error", "The name org.freedesktop.Notifications was not provided by any .service files"},
      {"/tray_host/error", "bus gone"},
      {"/call_detection/devices/0/running_somewhere/error", "stream list failed"},
      {"/call_detection/default_input_device/error", "Connection refused"},
      {"/folders/data/error", "no data directory"},
      {"/folders/state/path", "/state/app"},
      {"/folders/state/journals/0/files/1/name", "mic.f32"},
      {"/folders/state/journals/1/files/error", "/state/app/journal/456: Permission denied"},
      {"/folders/temp/recordings/0/name", "veltro-recording-5.wav"},
      {"/log/file", "/state/app/log"},
      {"/log/lines/0", "[veltro] load https://app.example/?[redacted]"},
      {"/log/lines/1", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& field : fields) EXPECT_EQ(text(field.pointer), field.value) << field.pointer;
  // Each starts as the opposite of what is expected, so a read that fails cannot pass by leaving
  // its variable untouched.
  bool available = true, has_input = false, exists = true;
  EXPECT_EQ(report.at_pointer("/sandbox/available").get(available), simdjson::SUCCESS);
  EXPECT_FALSE(available);
  EXPECT_EQ(report.at_pointer("/call_detection/devices/0/has_input").get(has_input), simdjson::SUCCESS);
  EXPECT_TRUE(has_input);
  EXPECT_EQ(report.at_pointer("/folders/cache/exists").get(exists), simdjson::SUCCESS);
  EXPECT_FALSE(exists);
  std::uint64_t size = 0;
  EXPECT_EQ(report.at_pointer("/folders/state/journals/0/files/0/size").get(size), simdjson::SUCCESS);
  EXPECT_EQ(size, 90u);
}

}  // namespace
}  // namespace veltro::cli
