/*
 * Derives identity and window from the build settings; dev_server alone picks both the start page
 * and whether the web inspector is on.
 */
#include "shell/config.h"

namespace veltro::shell {

Identity identity(const BuildSettings& settings) {
  return {.version = settings.version, .bundle_id = settings.bundle_id};
}

WindowConfig main_window(const BuildSettings& settings) {
  WindowConfig window;
  window.url = settings.dev_server ? std::string(dev_server_url) : std::string(builtin_origin) + "/index.html";
  window.developer_tools = settings.dev_server;
  return window;
}

}  // namespace veltro::shell
