#include "linux/shell/toolkit_versions.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace veltro::linux_backend {
namespace {

std::string dotted(unsigned major, unsigned minor, unsigned micro) {
  return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(micro);
}

}  // namespace

platform::ToolkitVersions toolkit_versions() {
  return {dotted(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()),
          dotted(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version())};
}

}  // namespace veltro::linux_backend
