/*
 * Checks the program's identity and main window as derived from the build settings, where the
 * development server flag decides both the start URL and the inspector.
 */
#include "shell/config.h"

#include <gtest/gtest.h>

namespace veltro::shell {
namespace {

TEST(Config, IdentityAndWindow) {
  const Identity id = identity(build_settings());
  EXPECT_EQ(id.product_name, "Veltro");
  EXPECT_EQ(id.version, "0.1.0");
  EXPECT_EQ(id.bundle_id, build_settings().bundle_id);
  const WindowConfig window = main_window(build_settings());
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Veltro");
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 840);
  // With channels of at most 255, the sum 1020 is reached only when all four are full: opaque
  // white.
  EXPECT_EQ(window.background.red + window.background.green + window.background.blue + window.background.alpha,
            4 * 255);
  EXPECT_TRUE(window.resizable && window.decorated && window.visible && window.focused && window.file_drop);
  EXPECT_EQ(window.url, build_settings().dev_server ? "http://localhost:3000/" : "veltro-app://localhost/index.html");
  // The web inspector only where the development server is.
  EXPECT_EQ(window.developer_tools, build_settings().dev_server);
}

}  // namespace
}  // namespace veltro::shell
