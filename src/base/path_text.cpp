#include "base/path_text.h"

#include <vector>

namespace veltro::path_text {

namespace {

// `path` without the separators at its end, the root kept.
std::string_view without_trailing(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.ends_with('/');
  std::vector<std::string_view> parts;
  for (std::string_view rest = path; !rest.empty();) {
    const auto end = rest.find('/');
    const auto part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (out.empty()) out.push_back('.');
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view base) {
  std::string path;
  for (auto part = parts.rbegin(); part != parts.rend() && !is_absolute(path); ++part) {
    if (part->empty()) continue;
    path = path.empty() ? *part : std::string(*part).append("/").append(path);
  }
  if (!is_absolute(path)) path = path.empty() ? std::string(base) : std::string(base) + "/" + path;
  return std::string(without_trailing(normalize(path)));
}

std::string dirname(std::string_view path) {
  path = without_trailing(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  auto folder = path.substr(0, slash);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return folder.empty() ? "/" : std::string(folder);
}

std::string basename(std::string_view path) {
  path = without_trailing(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extension(std::string_view path) {
  const std::string name = basename(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || name.find_first_not_of('.') >= dot) return "";
  return name.substr(dot);
}

}  // namespace veltro::path_text
