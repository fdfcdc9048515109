/*
 * Finds the running program by reading the /proc/self/exe link; a failure becomes text such as "No
 * such file or directory (os error 2)".
 */
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/process.h"

namespace veltro::platform {

Result<std::filesystem::path> current_executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message() + " (os error " + std::to_string(error.value()) + ")");
  return path;
}

}  // namespace veltro::platform
