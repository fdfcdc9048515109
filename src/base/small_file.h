#pragma once
// Small files the application keeps in its folders (the window's state, notification channels): read
// whole with a size cap, and replaced whole so that a crash leaves the old text or the new one.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltro {

// Any thread. The file's bytes; nothing when it cannot be read or holds more than `max_size` bytes.
std::optional<std::string> read_small_file(const std::filesystem::path& file, std::size_t max_size);

// Any thread. Writes a draft beside the file (0600), syncs it and renames it over the file; makes the
// folder (0700) when needed. An error names the draft and the system's reason.
Status replace_small_file(const std::filesystem::path& file, std::string_view text);

}  // namespace veltro
