#pragma once
// The application as the command-line tool runs it: the command registry with the real backends on the
// headless shell, whose constructing thread is the main thread. It has no window.
#include <string_view>

#include "app/command_table.h"
#include "assembly/app_services.h"
#include "cli/diagnose.h"
#include "shell/headless_shell.h"

namespace veltro::cli {

class CliApp {
 public:
  // Main thread.
  CliApp();

  // Main thread. Runs one command and waits for its answer; an async command's answer comes back
  // through the main-thread queue. "Command NAME not found" for a name outside the table and for the
  // window operations.
  app::Answer call(std::string_view name, std::string_view args_json);

  // Main thread, blocking. Asks every part of the report afresh.
  DiagnoseReport diagnose();

 private:
  shell::HeadlessShell shell_;
  assembly::AppServices services_;
};

}  // namespace veltro::cli
