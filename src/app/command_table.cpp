#include "app/command_table.h"

#include <vector>

namespace veltro::app {

namespace {

// Every area's rows, looked up by exact name.
const std::vector<Command>& all_commands() {
  static const std::vector<Command> table = [] {
    std::vector<Command> rows;
    for (auto area : {audio_commands(), call_detection_commands(), notification_commands(), upload_commands()})
      rows.insert(rows.end(), area.begin(), area.end());
    return rows;
  }();
  return table;
}

}  // namespace

CommandTable::CommandTable(CommandContext context) : context_(context) {}

bool CommandTable::handle(std::string_view name, std::string_view args_json, Reply reply) {
  for (const Command& command : all_commands()) {
    if (command.name == name) {
      command.run(context_, CommandArgs(name, args_json), std::move(reply));
      return true;
    }
  }
  return false;
}

}  // namespace veltro::app
