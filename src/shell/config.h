#pragma once
// The fixed configuration of the shell: identity, the one window, the start page and deep links.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltro::shell {

// Values chosen when the program is built (CMake cache variables); generated source.
struct BuildSettings {
  std::string_view app_host;   // the hosted web application, served over https
  std::string_view domain;     // the product's apex domain
  std::string_view bundle_id;  // reverse-DNS identifier; also the single-instance bus name
  std::string_view version;
  std::string_view build_type;  // CMAKE_BUILD_TYPE: Release, RelWithDebInfo, Debug...
  bool dev_server = false;      // load the local development server instead of the built-in files
};
const BuildSettings& build_settings();

struct Identity {
  std::string_view product_name = "Veltro";
  std::string_view version;
  std::string_view bundle_id;
};

struct Rgba {
  std::uint8_t red, green, blue, alpha;
};

// Settings not listed keep the toolkit's defaults.
struct WindowConfig {
  std::string_view label = "main";
  std::string url;  // the built-in start page, or the development server
  std::string_view title = "Veltro";
  int width = 1280;  // inner size, logical pixels
  int height = 840;
  Rgba background{255, 255, 255, 255};
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  bool focused = true;
  bool file_drop = true;
  bool developer_tools = false;  // the web inspector (development builds)
};

// Scheme of the built-in files; pages served from it count as local pages.
inline constexpr std::string_view builtin_scheme = "veltro-app";
inline constexpr std::string_view builtin_host = "localhost";
inline constexpr std::string_view builtin_origin = "veltro-app://localhost";
inline constexpr std::string_view dev_server_url = "http://localhost:3000/";
// Links with this scheme are routed to the application.
inline constexpr std::string_view deep_link_scheme = "veltro";

Identity identity(const BuildSettings& settings);
WindowConfig main_window(const BuildSettings& settings);

}  // namespace veltro::shell
