#include "assembly/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/command_table.h"
#include "audio/recording_session.h"
#include "base/fatal.h"
#include "base/process_lifetime.h"
#include "notifications/delegate.h"
#include "notifications/notifications.h"
#include "platform/linux/audio/linux_audio.h"
#include "platform/linux/notifications/linux_notifications.h"
#include "recordings/recovery.h"
#include "shell/context.h"
#include "shell/desktop_app.h"

namespace veltro {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Builds the shell context on a thread with an 8 MiB stack and waits for it.
shell::ShellContext build_context_on_big_stack() {
  std::optional<Result<shell::ShellContext>> built;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_stack_size);
  pthread_t thread;
  auto body = +[](void* slot) -> void* {
    static_cast<std::optional<Result<shell::ShellContext>>*>(slot)->emplace(
        shell::build_context(shell::build_settings(), app::permission_sets()));
    return nullptr;
  };
  int error = pthread_create(&thread, &attributes, body, &built);
  pthread_attr_destroy(&attributes);
  if (error != 0) fatal_stop("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!*built) fatal_stop("failed to build the generated context during creation: " + built->error());
  return std::move(**built);
}

}  // namespace

void run() {
  ignore_write_signals();
  // Recordings an earlier run left unfinished become files before anything else happens.
  recordings::recover_recordings();

  auto app = shell::make_desktop_app();
  platform::Shell& shell = app->shell();
  // A later launch brings the window forward; each request is sent whatever became of the previous one.
  app->add_single_instance([&shell](const std::vector<std::string>&, const std::string&) {
    auto window = shell.window("main");
    if (window == nullptr) return;
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
  });
  app->add_deep_links();

  const shell::BuildSettings& settings = shell::build_settings();
  auto user_notifications = platform::linux_backend::make_user_notifications(std::string(settings.bundle_id));
  auto legacy_notifications = platform::linux_backend::make_legacy_notifications();
  notifications::Notifications notifications{shell, *user_notifications, *legacy_notifications};
  // The setup hook.
  app->set_setup([&notifications] { return notifications::delegate::setup_notifications(notifications); });

  auto sound = platform::pulse::open_sound_server();
  audio::AppRecorder recorder(audio::AudioBackends{sound.input, sound.screen});
  const shell::Identity identity = shell::identity(settings);
  app::CommandTable commands(
      app::CommandContext{shell, identity, recorder, *sound.input, notifications, *sound.activity});
  app->set_command_handler([&commands](std::string_view name, std::string_view args,
                                       const platform::CallingDocument& caller,
                                       shell::Reply reply) { commands.handle(name, args, caller, std::move(reply)); });

  auto context = build_context_on_big_stack();
  auto status = app->run(std::move(context));
  if (!status) fatal_stop("error while running Veltro desktop: " + status.error());
  end_process(*status);
}

}  // namespace veltro
