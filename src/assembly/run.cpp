#include "assembly/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/command_table.h"
#include "app/recording_tray.h"
#include "assembly/app_services.h"
#include "assembly/platform_services.h"
#include "base/fatal.h"
#include "base/log.h"
#include "base/process_lifetime.h"
#include "notifications/delegate.h"
#include "recordings/recovery.h"
#include "shell/context.h"
#include "shell/desktop_app.h"

namespace veltro::assembly {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Builds the shell context on a thread of its own with an 8 MiB stack and joins it before the event loop
// starts. Today's work (three files to decompress, one access table) needs far less stack; the thread
// keeps the start-up order and the two fatal texts that support reads in the logs.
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

void present_main_window(platform::Shell& shell) {
  if (auto window = shell.window("main")) window->bring_forward();
}

}  // namespace

void run() {
  ignore_write_signals();
  // Kept for support (veltro-cli diagnose shows the last lines); without it the log goes on as it is.
  auto log_path = log_file();
  auto log_copy = log_path ? LogFileCopy::open(*log_path) : fail(log_path.error());
  if (!log_copy) log_line("log lines are not kept in a file: " + log_copy.error());
  // Recordings an earlier run left unfinished become files before anything else happens.
  recordings::recover_recordings();

  auto app = make_desktop_app();
  platform::Shell& shell = app->shell();
  // A later launch brings the window forward.
  app->add_single_instance(
      [&shell](const std::vector<std::string>&, const std::string&) { present_main_window(shell); });
  app->add_deep_links();
  app->set_page_namespaces(app::page_namespaces());

  AppServices services(shell, shell::build_settings());
  app->set_setup([&services] { return notifications::delegate::setup_notifications(services.notifications()); });
  app->set_command_handler([&commands = services.commands()](
                               std::string_view name, std::string_view args, const platform::CallingDocument& caller,
                               shell::Reply reply) { commands.handle(name, args, caller, std::move(reply)); });
  app->set_recording_query([&recorder = services.recorder()] { return recorder.is_recording(); });
  app::RecordingTray recording_tray(shell, services.tray(), services.commands(), services.recorder(),
                                    [&shell] { present_main_window(shell); });

  auto context = build_context_on_big_stack();
  auto status = app->run(std::move(context));
  if (!status) fatal_stop("error while running Veltro desktop: " + status.error());
  end_process(*status);
}

}  // namespace veltro::assembly
