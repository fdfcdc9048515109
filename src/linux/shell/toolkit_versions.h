#pragma once
// The toolkit libraries' versions as loaded at run time.
#include "platform/diagnostics.h"

namespace veltro::linux_backend {

// Any thread; needs no display.
platform::ToolkitVersions toolkit_versions();

}  // namespace veltro::linux_backend
