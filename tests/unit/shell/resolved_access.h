#pragma once
// The access table the program resolves, from the application's permission sets and the one capability,
// for a build with hosts of its own.
#include <gtest/gtest.h>

#include <utility>

#include "app/command_table.h"
#include "shell/access_control.h"

namespace veltro::shell {

inline const BuildSettings settings{.app_host = "app.veltro.example",
                                    .domain = "veltro.example",
                                    .bundle_id = "example.veltro.desktop",
                                    .version = "0.1.0"};

inline AccessControl resolved() {
  auto permissions = app::permission_sets();
  Capability capabilities[] = {desktop_capability(settings)};
  auto control = AccessControl::resolve(permissions, capabilities);
  EXPECT_TRUE(control.has_value());
  return std::move(*control);
}

}  // namespace veltro::shell
