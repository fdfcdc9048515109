// The recording-path rule on arbitrary paths: what it admits is a recording file name directly inside
// the recordings directory, with no NUL that would cut the path short when the system reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

#include "recordings/recording_file.h"
#include "recordings/recording_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto resolved = veltro::recordings::resolve_recording_path(text);
  if (!resolved) return 0;
  static const std::regex name("veltro-recording-[0-9]+\\.wav");
  static const std::filesystem::path directory =
      std::filesystem::weakly_canonical(veltro::recordings::recording_directory());
  const std::string& native = resolved->native();
  if (native.find('\0') != std::string::npos) std::abort();
  if (!std::regex_match(resolved->filename().string(), name)) std::abort();
  if (resolved->parent_path() != directory) std::abort();
  return 0;
}
