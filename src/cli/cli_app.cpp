#include "cli/cli_app.h"

#include <optional>

#include "platform/linux/notifications/linux_notifications.h"

namespace veltro::cli {

CliApp::CliApp()
    : sound_(platform::pulse::open_sound_server()),
      identity_(shell::identity(shell::build_settings())),
      user_notifications_(platform::linux_backend::make_user_notifications(std::string(identity_.bundle_id))),
      legacy_notifications_(platform::linux_backend::make_legacy_notifications()),
      notifications_{shell_, *user_notifications_, *legacy_notifications_},
      recorder_(audio::AudioBackends{sound_.input, sound_.screen}),
      table_(app::CommandContext{shell_, identity_, recorder_, *sound_.input, notifications_, *sound_.activity}) {}

app::Answer CliApp::call(std::string_view name, std::string_view args_json) {
  auto answer = std::make_shared<std::optional<app::Answer>>();
  // No window: the window operations answer as unknown names.
  table_.handle(name, args_json, {}, [this, answer](app::Answer given) {
    // Sync commands answer in place on the main thread, async ones from a worker: both land here.
    (void)shell_.run_on_main_thread([answer, given = std::move(given)]() mutable { *answer = std::move(given); });
  });
  shell_.run_until([&] { return answer->has_value(); });
  if (!answer->has_value()) return fail("event loop has ended");
  return std::move(**answer);
}

}  // namespace veltro::cli
