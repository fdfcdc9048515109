#pragma once
// Operations on POSIX paths as text: nothing here looks at the file system, so `..` is taken lexically
// (a/../b is b even when a is a symbolic link).
#include <span>
#include <string>
#include <string_view>

namespace veltro::path_text {

inline constexpr std::string_view separator = "/";

inline bool is_absolute(std::string_view path) { return path.starts_with('/'); }

// Separators run together, `.` parts dropped, `..` taking back the part before it (at the root it stays
// the root; a relative path keeps its leading ones); a trailing separator is kept. "." for nothing.
std::string normalize(std::string_view path);

// The parts put together with separators, then normalised; empty parts are skipped.
std::string join(std::span<const std::string> parts);

// The absolute path the parts name: taken from the right until one is absolute, in `base` (absolute)
// when none is; normalised, without a trailing separator.
std::string resolve(std::span<const std::string> parts, std::string_view base);

// The path without its last part and the separators before it: "/" for a part at the root, "." for
// one without a folder.
std::string dirname(std::string_view path);

// The last part, trailing separators ignored; empty for the root and for nothing.
std::string basename(std::string_view path);

// From the last `.` of the last part on, when something other than dots stands before it: ".gz" for
// "a.tar.gz", "." for "a.", nothing for ".bashrc", "..", "a".
std::string extension(std::string_view path);

}  // namespace veltro::path_text
