#include "shell/policy/download_names.h"

#include "base/utf8.h"

namespace veltro::shell {

namespace {

// Where the extension starts (at its dot), or the end of the name; a leading dot starts no extension.
// Long "extensions" are part of the name: only a short tail is worth keeping when a name is cut.
std::size_t extension_start(std::string_view name) {
  constexpr std::size_t longest_extension = 16;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > longest_extension) return name.size();
  return dot;
}

// The longest prefix of valid UTF-8 `text` that fits in `bytes` without splitting a character.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  auto separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);
  std::string name;
  for (char32_t c : decode_utf8(suggested)) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    if (name.empty() && (c == '.' || c == ' ')) continue;
    append_utf8(name, c);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return "download";
  if (name.size() <= longest_download_name) return name;
  std::string_view whole = name;
  auto extension = whole.substr(extension_start(whole));
  return std::string(utf8_prefix(whole, longest_download_name - extension.size())) + std::string(extension);
}

std::string numbered_name(std::string_view name, int n) {
  auto at = extension_start(name);
  return std::string(name.substr(0, at)) + " (" + std::to_string(n) + ")" + std::string(name.substr(at));
}

std::string unique_download_name(std::string_view name, const std::function<bool(std::string_view)>& taken) {
  std::string candidate(name);
  for (int n = 1; taken(candidate); ++n) candidate = numbered_name(name, n);
  return candidate;
}

}  // namespace veltro::shell
