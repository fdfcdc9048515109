// The resources a page created (images, menus, tray items): releasing one before its document goes.
#include "app/command_table.h"

namespace veltro::app {

namespace {

void resources_close(CommandContext& context, CommandArgs args, Reply reply) {
  auto id = args.u64("id");
  if (!id) return reply(fail(id.error()));
  reply(null_answer(context.resources.close(context.caller, *id)));
}

constexpr Command rows[] = {
    {.name = "shell:resources.close",
     .permission = permission_id::resources,
     .run = resources_close,
     .script = "close"},
};

}  // namespace

std::span<const Command> resource_commands() { return rows; }

}  // namespace veltro::app
