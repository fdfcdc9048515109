#pragma once
// Everything the windowed shell is built from, as one read-only value.
#include <span>

#include "base/result.h"
#include "shell/access_control.h"
#include "shell/builtin_files.h"
#include "shell/config.h"

namespace veltro::shell {

struct ShellContext {
  Identity identity;
  WindowConfig window;
  BuiltinFiles files;
  AccessControl access;
};

// Any thread. Decompresses the built-in files and resolves the access table from the permission sets.
Result<ShellContext> build_context(const BuildSettings& settings, std::span<const Permission> permissions);

}  // namespace veltro::shell
