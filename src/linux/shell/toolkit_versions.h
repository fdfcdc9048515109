#pragma once
// The toolkit libraries' versions as loaded at run time.
#include "base/result.h"
#include "platform/diagnostics.h"

namespace veltro::linux_backend {

// Any thread; needs no display. Loads the libraries the desktop application runs with for the question
// (and keeps them loaded), so a program asking need not link them; the loader's error when one is missing.
Result<platform::ToolkitVersions> toolkit_versions();

}  // namespace veltro::linux_backend
