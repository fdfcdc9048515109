/*
 * Joins the rows of all areas into one table and derives the permission sets, the page namespaces
 * and the dispatch of calls from it. The table is built on first use and not changed afterwards,
 * so row pointers from find_command() stay valid. A call passes through lookup, window test and
 * argument check in that order; the first refusal replies and ends it, otherwise the handler takes
 * over the reply.
 */
#include "app/command_table.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/json_out.h"

namespace veltro::app {

namespace {

// Every area's rows, looked up by exact name.
const std::vector<Command>& all_commands() {
  // Initialisation of a local static is thread-safe, which find_command() needs as it may be
  // called from any thread.
  static const std::vector<Command> table = [] {
    std::vector<Command> rows;
    // This order decides the order of permission sets and namespaces, and which row is found
    // should two share a name.
    for (auto area : {app_commands(), audio_commands(), call_detection_commands(), image_commands(), menu_commands(),
                      notification_commands(), path_commands(), resource_commands(), shell_commands(), tray_commands(),
                      upload_commands(), window_commands()})
      rows.insert(rows.end(), area.begin(), area.end());
    return rows;
  }();
  return table;
}

}  // namespace

std::vector<shell::Permission> permission_sets() {
  std::vector<shell::Permission> sets;
  for (const Command& command : all_commands()) {
    auto set = std::ranges::find(sets, command.permission, &shell::Permission::id);
    // insert() may move the elements, so the iterator it returns replaces the old one.
    if (set == sets.end()) set = sets.insert(sets.end(), shell::Permission{command.permission, {}});
    set->commands.push_back(command.name);
  }
  return sets;
}

const Command* find_command(std::string_view name) {
  auto command = std::ranges::find(all_commands(), name, &Command::name);
  return command == all_commands().end() ? nullptr : &*command;
}

std::string page_group(std::string_view command_name) {
  constexpr std::string_view shell_prefix = "shell:";
  if (command_name.starts_with("notification:")) return "notification";
  if (!command_name.starts_with(shell_prefix)) return {};
  auto group = command_name.substr(shell_prefix.size());
  // Without a dot, find() gives npos and the whole rest is the group.
  group = group.substr(0, group.find('.'));
  std::string camel;
  bool upper = false;
  for (char c : group) {
    if (c == '_') {
      // An underscore is dropped and raises the next letter, except at the start: deep_link
      // becomes deepLink, _link stays link.
      upper = !camel.empty();
      continue;
    }
    camel += upper ? ascii_upper(c) : c;
    upper = false;
  }
  return camel;
}

std::string page_namespaces() {
  using Group = std::pair<std::string, std::vector<json::Member>>;  // a group and its methods
  std::vector<Group> groups;
  for (const Command& command : all_commands()) {
    if (command.script.empty()) continue;
    auto group_name = page_group(command.name);
    auto group = std::ranges::find(groups, group_name, &Group::first);
    if (group == groups.end()) group = groups.emplace(groups.end(), std::move(group_name), std::vector<json::Member>{});
    group->second.push_back({std::string(command.script), json::text(command.name)});
  }
  std::vector<json::Member> members;
  members.reserve(groups.size());
  // The methods are already JSON text, so json::raw marks them to be inserted as they are.
  for (const auto& [group, methods] : groups) members.push_back({group, json::raw(json::object(methods))});
  return json::object(members);
}

Answer null_answer(const Status& status) {
  if (!status) return fail(status.error());
  return std::string(json::null);
}

CommandTable::CommandTable(CommandContext context) : context_(std::move(context)) {}

void CommandTable::handle(std::string_view name, std::string_view args_json, const platform::CallingDocument& caller,
                          Reply reply) {
  const Command* command = find_command(name);
  if (command == nullptr) return reply(fail(shell::command_not_found(name)));
  // A copy for each call keeps the caller and window out of the shared context. It ends when
  // handle() returns, so a handler that answers later must not hold a reference to it.
  CommandContext call = context_;
  call.caller = caller;
  call.window = caller.label.empty() ? nullptr : context_.shell.window(caller.label);
  // Gives the same answer as an unknown name.
  if (command->needs_window && call.window == nullptr) return reply(fail(shell::command_not_found(name)));
  CommandArgs args(name, args_json);
  // Must come before the move below, which hands the checked text and its outline to the handler.
  if (auto well_formed = args.check(); !well_formed) return reply(fail(well_formed.error()));
  command->run(call, std::move(args), std::move(reply));
}

}  // namespace veltro::app
