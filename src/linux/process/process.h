#pragma once
// The running process as the system reports it.
#include <filesystem>

#include "base/result.h"

namespace veltro::linux_backend {

// Any thread. Absolute path of the running executable with symbolic links resolved.
Result<std::filesystem::path> current_executable_path();

}  // namespace veltro::linux_backend
