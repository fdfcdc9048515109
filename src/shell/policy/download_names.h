#pragma once
// Names of downloaded files: what the page or the server suggests, made safe to create in the user's
// download folder, and numbered so that nothing there is overwritten.
#include <functional>
#include <string>
#include <string_view>

namespace veltro::shell {

// Longest name we create, in bytes; file systems allow 255, and the partial name needs room.
inline constexpr std::size_t longest_download_name = 200;
// Suffix of a download still being written; the file gets its own name when it is complete.
inline constexpr std::string_view partial_suffix = ".part";

// Any thread. The last path component of `suggested`, as valid UTF-8, without control characters,
// without leading dots or spaces, cut to longest_download_name keeping the extension; "download" when
// nothing is left.
std::string safe_download_name(std::string_view suggested);

// Any thread. `name` with " (n)" before its extension: "notes.txt", 2 -> "notes (2).txt".
std::string numbered_name(std::string_view name, int n);

// Any thread. The first of `name`, "name (1)", "name (2)", ... that `taken` does not claim.
std::string unique_download_name(std::string_view name, const std::function<bool(std::string_view)>& taken);

}  // namespace veltro::shell
