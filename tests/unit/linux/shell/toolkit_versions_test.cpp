// The versions looked up at run time are those of the very libraries the windowed shell links.
#include "linux/shell/toolkit_versions.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace veltro::linux_backend {
namespace {

std::string dotted(unsigned major, unsigned minor, unsigned micro) {
  return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(micro);
}

TEST(ToolkitVersions, AreTheLinkedLibrariesOwn) {
  auto versions = toolkit_versions();
  ASSERT_TRUE(versions) << versions.error();
  EXPECT_EQ(versions->webkit,
            dotted(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()));
  EXPECT_EQ(versions->gtk, dotted(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()));
}

}  // namespace
}  // namespace veltro::linux_backend
