#pragma once
// The application builder of the windowed shell: plug-ins, setup hook, command handler, recording query, run. The
// platform's windowed shell implements it (GTK + WebKitGTK on Linux); the assembly makes it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"
#include "shell/context.h"

namespace veltro::shell {

// JSON text of the value, or the error text the page's call fails with.
using Answer = Result<std::string>;
// Called exactly once with the answer to a page call.
using Reply = std::move_only_function<void(Answer)>;
// Main thread. Serves a page call from the calling document; answers through `reply`, also for a name it
// does not know.
using CommandHandler = std::move_only_function<void(std::string_view name, std::string_view args_json,
                                                    const platform::CallingDocument& caller, Reply reply)>;
// Main thread of the running instance: a later launch's arguments and working directory.
using SecondLaunch = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;
// Main thread, once, when the application is ready and before the first page command.
using SetupHook = std::move_only_function<Status()>;
// Main thread: whether a recording runs, so that quitting can ask first.
using RecordingQuery = std::function<bool()>;

class DesktopApp {
 public:
  virtual ~DesktopApp() = default;

  // Registration, main thread, before run().
  virtual void add_single_instance(SecondLaunch on_second_launch) = 0;
  virtual void add_deep_links() = 0;
  virtual void set_setup(SetupHook hook) = 0;
  virtual void set_command_handler(CommandHandler handler) = 0;
  virtual void set_recording_query(RecordingQuery recording) = 0;
  // The page script's namespaces generated from the command rows (app::page_namespaces()).
  virtual void set_page_namespaces(std::string namespaces_json) = 0;

  // Any thread: main-thread jobs, the asynchronous runtime, windows.
  virtual platform::Shell& shell() = 0;

  // Main thread. Runs the event loop with the configured window; returns the loop's exit code, or why
  // the application could not be built.
  virtual Result<int> run(ShellContext context) = 0;
};

}  // namespace veltro::shell
