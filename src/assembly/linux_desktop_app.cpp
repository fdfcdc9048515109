// The Linux side of platform_services.h for the desktop application alone: the windowed shell on GTK and
// WebKitGTK, kept apart so that veltro-cli does not link the toolkit.
#include "assembly/platform_services.h"
#include "linux/shell/gtk_desktop_app.h"

namespace veltro::assembly {

std::unique_ptr<shell::DesktopApp> make_desktop_app() { return linux_backend::make_desktop_app(); }

}  // namespace veltro::assembly
