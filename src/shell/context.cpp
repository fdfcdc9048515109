/*
 * Builds the shell's parts in order, the built-in files before the access table; the first failure
 * is returned as the error and no partial context results.
 */
#include "shell/context.h"

namespace veltro::shell {

Result<ShellContext> build_context(const BuildSettings& settings, std::span<const Permission> permissions) {
  auto files = BuiltinFiles::load(compressed_files());
  if (!files) return fail(files.error());
  Capability capabilities[] = {desktop_capability(settings)};
  auto access = AccessControl::resolve(permissions, capabilities);
  if (!access) return fail(access.error());
  return ShellContext{identity(settings), main_window(settings), std::move(*files), std::move(*access)};
}

}  // namespace veltro::shell
