// veltro-cli: runs the page commands from the command line (scripting, support, tests).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_args.h"
#include "app/command_table.h"
#include "base/json_out.h"
#include "base/process_lifetime.h"
#include "cli/cli_app.h"
#include "cli/options.h"
#include "recordings/recovery.h"
#include "shell/policy/web_profile.h"

namespace veltro::cli {
namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
// Given when the options cannot be parsed or a command's arguments are not well-formed JSON; a
// command that ran and failed gives exit_failed.
constexpr int exit_usage = 2;

// The answer goes to standard output and an error to standard error, so a script can read the
// output as JSON and judge success by the status.
int print_answer(const app::Answer& answer) {
  if (!answer) {
    std::cerr << answer.error() << '\n';
    return exit_failed;
  }
  std::cout << *answer << '\n';
  return exit_ok;
}

int run_record(CliApp& app, const Record& record) {
  const std::string args =
      json::object({{"micDeviceIndex", record.device}, {"includeSystemAudio", record.system_audio}});
  auto started = app.call("audio_start_recording", args);
  // A recording that did not start ends here with its error, without waiting out the seconds or
  // asking for a stop.
  if (!started) return print_answer(started);
  // The duration counts in double, so fractions of a second such as 0.5 are kept.
  std::this_thread::sleep_for(std::chrono::duration<double>(record.seconds));
  return print_answer(app.call("audio_stop_recording", "{}"));
}

int run_session(CliApp& app) {
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Only the first space splits the line, so the JSON may hold spaces: `name {"a": 1}` gives the
    // name and {"a": 1}. A line without a space gets "{}" as its arguments.
    const std::size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    const std::string args = space == std::string::npos ? "{}" : line.substr(space + 1);
    auto answer = app.call(name, args);
    if (answer)
      std::cout << json::object({{"ok", json::raw(*answer)}}) << '\n';
    else
      std::cout << json::object({{"error", json::text(answer.error())}}) << '\n';
    // Flushed after each answer, since a program that drives the session through a pipe may wait
    // for this line before it sends the next.
    std::cout.flush();
  }
  // A failed command is reported in its own line and does not end the session, so the status at
  // end of input is success.
  return exit_ok;
}

int print_recovered() {
  for (const recordings::RecordingFile& file : recordings::recovered_recordings())
    std::cout << json::recording_file(file.path, file.size) << '\n';
  return exit_ok;
}

int clear_web_data() {
  auto profile = shell::web_profile();
  // A failure to find the profile becomes a Status too, so one branch below prints either error.
  auto cleared = profile ? shell::clear_web_profile(*profile) : Status(fail(profile.error()));
  if (!cleared) {
    std::cerr << cleared.error() << '\n';
    return exit_failed;
  }
  return exit_ok;
}

int run(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    std::cerr << "veltro-cli: " << options.error() << "\nTry 'veltro-cli --help' for more information.\n";
    return exit_usage;
  }
  // Help and usage errors return before recovery runs and before the application is built, so they
  // touch no recordings.
  if (std::holds_alternative<Help>(*options)) {
    std::cout << usage;
    return exit_ok;
  }
  // Arguments that are not well-formed JSON are a usage error, refused before anything starts. A name the
  // tool does not serve (none, or a window operation: there is no window) is judged first, as the page's
  // calls are, and answered below.
  if (auto* invoke = std::get_if<Invoke>(&*options)) {
    const app::Command* command = app::find_command(invoke->command);
    if (auto well_formed = app::CommandArgs::check_text(invoke->command, invoke->args_json);
        command != nullptr && !command->needs_window && !well_formed) {
      std::cerr << well_formed.error() << '\n';
      return exit_usage;
    }
  }
  // Comes before recovery and the answers, so a reader that closes our output early causes a
  // failed write and does not kill the process.
  ignore_write_signals();
  // Must precede print_recovered, and runs for the other modes as well.
  recordings::recover_recordings();
  if (std::holds_alternative<Recover>(*options)) end_process(print_recovered());
  if (std::holds_alternative<ClearWebData>(*options)) end_process(clear_web_data());
  CliApp app;
  // The process ends with the application still standing, as the desktop application does.
  if (auto* invoke = std::get_if<Invoke>(&*options))
    end_process(print_answer(app.call(invoke->command, invoke->args_json)));
  if (auto* record = std::get_if<Record>(&*options)) end_process(run_record(app, *record));
  if (std::holds_alternative<Diagnose>(*options)) {
    std::cout << diagnose_json(app.diagnose()) << '\n';
    end_process(exit_ok);
  }
  // The other option types have ended the process above, since end_process does not return; what
  // is left is the session.
  end_process(run_session(app));
}

}  // namespace
}  // namespace veltro::cli

// The early returns of run end here, through the same flush of the standard streams as the modes
// that call end_process themselves.
int main(int argc, char** argv) { veltro::end_process(veltro::cli::run(argc, argv)); }
