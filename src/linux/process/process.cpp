/*
 * Asks the kernel where the running program lives by reading the /proc/self/exe link; a failed
 * read becomes an error result.
 */
#include "linux/process/process.h"

#include <system_error>

#include "base/os_error.h"

namespace veltro::linux_backend {

Result<std::filesystem::path> current_executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(os_error_text(error.value()));
  return path;
}

}  // namespace veltro::linux_backend
