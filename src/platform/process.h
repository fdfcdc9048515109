#pragma once
#include <filesystem>

#include "base/result.h"

namespace veltro::platform {

// Any thread. Absolute path of the running executable with symbolic links resolved.
Result<std::filesystem::path> current_executable_path();

}  // namespace veltro::platform
