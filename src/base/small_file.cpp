/*
 * Reads a file under a size cap, and replaces one by writing a draft in the same folder, syncing
 * it and only then renaming it, so that a failure at an earlier step returns with the target file
 * untouched.
 */
#include "base/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "base/os_error.h"
#include "base/unique_fd.h"
#include "base/user_dirs.h"

namespace veltro {

std::optional<std::string> read_small_file(const std::filesystem::path& file, std::size_t max_size) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than allowed tells a file too large from one read whole.
  std::string text(max_size + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max_size) return std::nullopt;
  return text;
}

Status replace_small_file(const std::filesystem::path& file, std::string_view text) {
  if (auto made = make_private_directories(file.parent_path()); !made) return made;
  const auto draft = std::filesystem::path(file).concat(".new");
  const auto failed = [&draft](int error) { return fail(draft.string() + ": " + os_error_text(error)); };
  UniqueFd out(::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return failed(errno);
  // Cleared first because a write that stores only part of the text sets no errno; such a write is
  // then reported as EIO and not with a stale error.
  errno = 0;
  if (::write(out.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return failed(errno != 0 ? errno : EIO);
  if (::fsync(out.get()) != 0) return failed(errno);
  if (std::rename(draft.c_str(), file.c_str()) != 0) return failed(errno);
  return {};
}

}  // namespace veltro
