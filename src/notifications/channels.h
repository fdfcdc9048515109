#pragma once
// The page's notification channels: a name, an importance the server sees as urgency and whether the
// notification may sound. Kept in a small file in the state folder, replaced whole on each change; a
// file that cannot be trusted counts as empty.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/user_notifications.h"

namespace veltro::notifications {

enum class Importance { low, normal, high };

struct Channel {
  std::string id;
  std::string name;
  Importance importance = Importance::normal;
  bool sound = true;
  bool operator==(const Channel&) const = default;
};

inline constexpr std::size_t max_channels = 64;

// "low", "default", "high" and back; nothing for another word.
std::string_view importance_name(Importance importance);
std::optional<Importance> parse_importance(std::string_view name);

// low, normal and critical urgency.
platform::Urgency urgency_of(Importance importance);

// A channel the page may create: an id and a name, neither empty nor holding control characters (the
// file keeps one channel a line), nor longer than 200 bytes. The refusal is the page's text.
Status check_channel(const Channel& channel);

// The file's text, and back; nothing when the text is damaged or from another format.
std::string channels_text(const std::vector<Channel>& channels);
std::optional<std::vector<Channel>> parse_channels(std::string_view text);

// state_directory() / "notification-channels".
Result<std::filesystem::path> channels_file();

// Any thread. The stored channels; none when the file is missing or damaged.
std::vector<Channel> load_channels(const std::filesystem::path& file);
Status save_channels(const std::filesystem::path& file, const std::vector<Channel>& channels);

}  // namespace veltro::notifications
