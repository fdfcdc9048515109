// The access check on arbitrary command names, window labels and page URLs: a call it admits must be
// a known command from the one window, and an http(s) page it admits must have an allowed host as the
// URL parser reads it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "shell/access_control.h"
#include "url/url.h"

namespace {

using veltro::shell::AccessControl;

const veltro::shell::BuildSettings settings{.app_host = "app.veltro.example",
                                            .domain = "veltro.example",
                                            .bundle_id = "example.veltro.desktop",
                                            .version = "0.1.0"};

const AccessControl& access() {
  static const AccessControl control = [] {
    auto permissions = veltro::app::permission_sets();
    std::array capabilities{veltro::shell::desktop_capability(settings)};
    auto resolved = AccessControl::resolve(permissions, capabilities);
    if (!resolved) std::abort();
    return *resolved;
  }();
  return control;
}

bool is_known_command(std::string_view command) {
  return std::ranges::any_of(veltro::app::permission_sets(), [&](const auto& permission) {
    return std::ranges::find(permission.commands, command) != permission.commands.end();
  });
}

bool is_allowed_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "app.veltro.example" || host == "veltro.example" ||
         (host.ends_with(".veltro.example") && !host.starts_with('.'));
}

}  // namespace

// Three fields split at the first two 0xFF bytes (never part of UTF-8): command, label, page URL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::array<std::string_view, 3> fields{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto cut = text.find('\xff');
    fields[i] = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  }
  fields[2] = text;
  auto [command, label, url] = fields;
  auto allowed = access().check(command, label, url);
  if (!allowed) {
    if (allowed.error() != "Command " + std::string(command) + " not allowed by ACL") std::abort();
    return 0;
  }
  if (label != "main" || !is_known_command(command)) std::abort();
  if (auto page = veltro::url::parse_url(url); page && !is_allowed_host(page->host)) std::abort();
  return 0;
}
