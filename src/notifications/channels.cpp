/*
 * Converts notification channels to and from a line-based text and loads or saves that text as a
 * small file. After the format line comes a line per channel: id, importance, sound and name,
 * separated by tabs. Nothing is escaped, so check_channel has to pass before a channel is written;
 * reading applies the same check. Parsing is all or nothing: one bad line rejects the whole text,
 * which load_channels turns into an empty list.
 */
#include "notifications/channels.h"

#include <algorithm>

#include "base/small_file.h"
#include "base/user_dirs.h"

namespace veltro::notifications {

namespace {

// The line break is part of the comparison, so a text starting with "format 10" does not pass as
// format 1.
constexpr std::string_view format_line = "format 1\n";
// Counted in bytes, not characters: a letter that takes two bytes in UTF-8 fits 100 times.
constexpr std::size_t max_text = 200;
// Every channel at its longest, with room to spare.
constexpr std::size_t max_file_size = 64 * 1024;

bool has_control_character(std::string_view text) {
  // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below 0x20
  // without the cast. Tab and line break are caught here, which keeps the file's separators out of
  // the fields.
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The text up to the next tab (or to the end of the line for the last field), which it consumes.
std::optional<std::string_view> take_field(std::string_view& line, bool last) {
  const auto end = last ? line.size() : line.find('\t');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view field = line.substr(0, end);
  // Steps over the tab as well; the last field has none behind it and leaves the line empty.
  line.remove_prefix(last ? end : end + 1);
  return field;
}

// Splits "calls\thigh\t1\tIncoming calls" into id "calls", importance high, sound on and name
// "Incoming calls". Once a field is missing, the later ones stay empty too, so testing the name
// covers all four.
std::optional<Channel> parse_line(std::string_view line) {
  auto id = take_field(line, false);
  auto importance = id ? take_field(line, false) : std::nullopt;
  auto sound = importance ? take_field(line, false) : std::nullopt;
  auto name = sound ? take_field(line, true) : std::nullopt;
  if (!name) return std::nullopt;
  auto level = parse_importance(*importance);
  if (!level || (*sound != "0" && *sound != "1")) return std::nullopt;
  Channel channel{std::string(*id), std::string(*name), *level, *sound == "1"};
  if (!check_channel(channel)) return std::nullopt;
  return channel;
}

}  // namespace

std::string_view importance_name(Importance importance) {
  switch (importance) {
    case Importance::low: return "low";
    case Importance::normal: return "default";
    case Importance::high: return "high";
  }
  // Reached only by a value outside the enumerators.
  return "default";
}

std::optional<Importance> parse_importance(std::string_view name) {
  // Searches through importance_name, so both directions share one table of words; the match is
  // exact, including case.
  for (Importance importance : {Importance::low, Importance::normal, Importance::high})
    if (importance_name(importance) == name) return importance;
  return std::nullopt;
}

platform::Urgency urgency_of(Importance importance) {
  switch (importance) {
    case Importance::low: return platform::Urgency::low;
    case Importance::normal: return platform::Urgency::normal;
    case Importance::high: return platform::Urgency::critical;
  }
  return platform::Urgency::normal;
}

Status check_channel(const Channel& channel) {
  if (channel.id.empty()) return fail("a notification channel needs an id");
  if (channel.name.empty()) return fail("a notification channel needs a name");
  if (channel.id.size() > max_text || channel.name.size() > max_text)
    return fail("a notification channel's id and name hold at most 200 bytes");
  if (has_control_character(channel.id) || has_control_character(channel.name))
    return fail("a notification channel's id and name cannot hold control characters");
  return {};
}

// An empty list still gives the format line, which parses back as an empty list and not as damage.
std::string channels_text(const std::vector<Channel>& channels) {
  std::string text(format_line);
  for (const Channel& channel : channels) {
    text += channel.id + '\t' + std::string(importance_name(channel.importance)) + '\t' + (channel.sound ? "1" : "0") +
            '\t' + channel.name + '\n';
  }
  return text;
}

std::optional<std::vector<Channel>> parse_channels(std::string_view text) {
  if (!text.starts_with(format_line)) return std::nullopt;
  text.remove_prefix(format_line.size());
  std::vector<Channel> channels;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    auto channel = parse_line(text.substr(0, end));
    text.remove_prefix(end + 1);
    // The count is tested before the push, so a 65th line rejects the text, as does a repeated id.
    if (!channel || channels.size() == max_channels ||
        std::ranges::find(channels, channel->id, &Channel::id) != channels.end())
      return std::nullopt;
    channels.push_back(std::move(*channel));
  }
  return channels;
}

Result<std::filesystem::path> channels_file() {
  auto state = state_directory();
  if (!state) return state;
  return *state / "notification-channels";
}

std::vector<Channel> load_channels(const std::filesystem::path& file) {
  // The limit leaves room: 64 lines of at most 200+1+7+1+1+1+200+1 = 412 bytes, plus 9 for the
  // format line, make 26,377 bytes.
  auto text = read_small_file(file, max_file_size);
  if (!text) return {};
  return parse_channels(*text).value_or(std::vector<Channel>{});
}

Status save_channels(const std::filesystem::path& file, const std::vector<Channel>& channels) {
  return replace_small_file(file, channels_text(channels));
}

}  // namespace veltro::notifications
