// The page's notification channels: what the server sees of each importance, the channels file's round
// trip and the files that cannot be trusted, and the channels the page may not create.
#include "notifications/channels.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/bundle_id.h"
#include "temp_state_dir.h"

namespace veltro::notifications {
namespace {

// Each name is checked in both directions. The middle importance is written "default", so "normal"
// is not a name, and high maps to the critical urgency.
TEST(Channels, ImportanceNamesAndUrgency) {
  const struct {
    Importance importance;
    std::string_view name;
    platform::Urgency urgency;
  } cases[] = {
      {Importance::low, "low", platform::Urgency::low},
      {Importance::normal, "default", platform::Urgency::normal},
      {Importance::high, "high", platform::Urgency::critical},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(importance_name(c.importance), c.name);
    EXPECT_EQ(parse_importance(c.name), c.importance) << c.name;
    EXPECT_EQ(urgency_of(c.importance), c.urgency) << c.name;
  }
  // Names match exactly: another case or a trailing space is enough to be refused.
  for (std::string_view other : {"", "normal", "High", "critical", "default "})
    EXPECT_EQ(parse_importance(other), std::nullopt) << other;
}

TEST(Channels, FileRoundTripInTheStateFolder) {
  // Comes before channels_file(), whose answer lies inside this temporary folder.
  const fakes::TempStateDir state;
  const auto file = channels_file();
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, state.path() / bundle_id / "notification-channels");
  // A missing file is no error; it loads as no channels.
  EXPECT_EQ(load_channels(*file), std::vector<Channel>{}) << "no file yet";

  // The sets cover UTF-8, punctuation, spaces and both values of the flag. The empty set comes
  // last, so it has to replace the three channels saved before it.
  const std::vector<std::vector<Channel>> sets = {
      {{"calls", "Incoming calls", Importance::high, true}},
      {{"calls", "Appels entrants \xC3\xA0 l'heure", Importance::high, true},
       {"digest", "Daily digest: meetings, notes & more", Importance::low, false},
       {"x", "y z", Importance::normal, true}},
      {},
  };
  for (const auto& channels : sets) {
    ASSERT_TRUE(save_channels(*file, channels));
    EXPECT_EQ(load_channels(*file), channels) << channels_text(channels);
  }
  // Saving must leave no ".new" neighbour behind once the file itself is in place.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(*file).concat(".new")));
}

TEST(Channels, DamagedFilesCountAsEmpty) {
  const std::string good = "format 1\ncalls\thigh\t1\tCalls\n";
  // The base text has to parse, or the cases below would fail for some reason other than their own
  // change.
  ASSERT_TRUE(parse_channels(good));
  // A good file is a format line, then one line per channel: id, importance, 0 or 1 for sound, and
  // name, parted by tabs. "Cut short" lacks just the final newline, so a last line without one
  // counts as damaged.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another format", "format 2\ncalls\thigh\t1\tCalls\n"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"unknown importance", "format 1\ncalls\turgent\t1\tCalls\n"},
      {"sound not a flag", "format 1\ncalls\thigh\tyes\tCalls\n"},
      {"missing field", "format 1\ncalls\thigh\t1\n"},
      {"empty name", "format 1\ncalls\thigh\t1\t\n"},
      {"empty id", "format 1\n\thigh\t1\tCalls\n"},
      {"tab in the name", "format 1\ncalls\thigh\t1\tCa\tlls\n"},
      {"twice the same id", good + "calls\tlow\t0\tAgain\n"},
      {"carriage return", "format 1\r\ncalls\thigh\t1\tCalls\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_channels(c.text), std::nullopt) << c.what;

  std::string many = "format 1\n";
  // The <= writes one channel more than max_channels. The ids differ, so the text is refused for
  // the number and not for a repeated id.
  for (std::size_t i = 0; i <= max_channels; ++i) many += "c" + std::to_string(i) + "\tlow\t0\tC\n";
  EXPECT_EQ(parse_channels(many), std::nullopt) << "more channels than may be made";

  const fakes::TempStateDir state;
  const auto file = *channels_file();
  // Nothing has been saved in this folder yet, and an ofstream does not create directories.
  std::filesystem::create_directories(file.parent_path());
  // One bad line discards the whole file, the valid channel before it included. The temporary
  // stream is closed at the end of the statement, so the load sees the full text.
  std::ofstream(file) << "format 1\ncalls\thigh\t1\tCalls\ngarbage\n";
  EXPECT_EQ(load_channels(file), std::vector<Channel>{});
  std::ofstream(file, std::ios::trunc) << good << std::string(70 * 1024, 'x');
  EXPECT_EQ(load_channels(file), std::vector<Channel>{}) << "larger than any file of ours";
}

TEST(Channels, RefusedChannels) {
  // Cases give only id and name; the other members keep their defaults. The limit counts bytes, so
  // 201 is refused for either. A tab or newline would break the file's fields and lines, and 0x7f
  // counts as a control character too.
  const struct {
    Channel channel;
    const char* error;
  } cases[] = {
      {{"", "Calls"}, "a notification channel needs an id"},
      {{"calls", ""}, "a notification channel needs a name"},
      {{std::string(201, 'c'), "Calls"}, "a notification channel's id and name hold at most 200 bytes"},
      {{"calls", std::string(201, 'n')}, "a notification channel's id and name hold at most 200 bytes"},
      {{"calls", "Line\nbreak"}, "a notification channel's id and name cannot hold control characters"},
      {{"ca\tlls", "Calls"}, "a notification channel's id and name cannot hold control characters"},
      {{"calls", "del\x7f"}, "a notification channel's id and name cannot hold control characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_channel(c.channel), fail(c.error)) << c.channel.id;
  // Exactly 200 bytes still pass, and so do bytes above 0x7f, which UTF-8 names need.
  EXPECT_TRUE(check_channel({std::string(200, 'c'), "Calls \xE2\x98\x8E"}));
}

}  // namespace
}  // namespace veltro::notifications
