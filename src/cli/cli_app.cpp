#include "cli/cli_app.h"

#include <cstdlib>
#include <optional>

#include "assembly/platform_services.h"
#include "base/log.h"
#include "shell/config.h"

namespace veltro::cli {

CliApp::CliApp() : shell_(assembly::executable_path), services_(shell_, shell::build_settings()) {}

app::Answer CliApp::call(std::string_view name, std::string_view args_json) {
  auto answer = std::make_shared<std::optional<app::Answer>>();
  // No window: the window operations answer as unknown names.
  services_.commands().handle(name, args_json, {}, [this, answer](app::Answer given) {
    // Sync commands answer in place on the main thread, async ones from a worker: both land here.
    (void)shell_.run_on_main_thread([answer, given = std::move(given)]() mutable { *answer = std::move(given); });
  });
  shell_.run_until([&] { return answer->has_value(); });
  if (!answer->has_value()) return fail("event loop has ended");
  return std::move(**answer);
}

DiagnoseReport CliApp::diagnose() {
  auto log = log_file();
  auto lines = log ? last_log_lines(*log, diagnose_log_lines) : fail(log.error());
  return {shell::build_settings(),
          services_.platform_facts(),
          display_server(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY")),
          app::describe_call_detection(services_.device_activity(), services_.recorder().is_recording()),
          look_at_folders(),
          std::move(log),
          std::move(lines)};
}

}  // namespace veltro::cli
