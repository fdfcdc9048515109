#pragma once
// Whether WebKit's web-process sandbox (bubblewrap) can start on this machine.
#include <filesystem>
#include <optional>
#include <string>

namespace veltro::linux_backend {

// Any thread. Why WebKit's web-process sandbox will not run here (a short text), or nothing when it will:
// WebKit's own switch (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS) is set, or bubblewrap cannot start (probed once per
// process).
std::optional<std::string> web_sandbox_unavailable_reason();

// Any thread. The same check, uncached, with the given bubblewrap and D-Bus proxy binaries.
std::optional<std::string> sandbox_unavailable_reason(const std::filesystem::path& bubblewrap,
                                                      const std::filesystem::path& dbus_proxy);

}  // namespace veltro::linux_backend
