// Images a page creates from PNG data or RGBA pixels, and reads back; each is a resource of its document.
#include "app/command_table.h"
#include "base/json_out.h"
#include "shell/image_codec.h"

namespace veltro::app {

namespace {

// Both creating commands end here: a failed image is answered with its error, a good one moves
// into a shared_ptr, is registered under the calling document and is answered with the number
// resources.add gives it.
void add_image(CommandContext& context, Result<shell::Image> image, Reply& reply) {
  if (!image) return reply(fail(image.error()));
  reply(json::number(context.resources.add(context.caller, std::make_shared<shell::Image>(std::move(*image)))));
}

void image_from_png(CommandContext& context, CommandArgs args, Reply reply) {
  auto bytes = args.bytes("bytes");
  if (!bytes) return reply(fail(bytes.error()));
  // The Result goes on unopened, so a PNG that cannot be decoded is answered by add_image.
  add_image(context, shell::decode_png(*bytes), reply);
}

void image_from_rgba(CommandContext& context, CommandArgs args, Reply reply) {
  auto width = args.u64("width");
  if (!width) return reply(fail(width.error()));
  auto height = args.u64("height");
  if (!height) return reply(fail(height.error()));
  auto rgba = args.bytes("rgba");
  if (!rgba) return reply(fail(rgba.error()));
  // Width and height go on as read; a combination that shell::image_from_rgba refuses comes back
  // as add_image's error. The pixels are moved, as they can be large.
  add_image(context, shell::image_from_rgba(*width, *height, std::move(*rgba)), reply);
}

void image_size(CommandContext& context, CommandArgs args, Reply reply) {
  auto image = caller_resource<shell::Image>(context, args);
  if (!image) return reply(fail(image.error()));
  // Two steps of indirection: `image` is a Result around a handle to the stored image.
  reply(json::object({{"width", (*image)->width}, {"height", (*image)->height}}));
}

void image_rgba(CommandContext& context, CommandArgs args, Reply reply) {
  auto image = caller_resource<shell::Image>(context, args);
  if (!image) return reply(fail(image.error()));
  reply(json::byte_array((*image)->rgba));
}

// No row sets needs_window, as no handler here touches context.window.
constexpr Command rows[] = {
    {.name = "shell:image.from_png", .permission = permission_id::image, .run = image_from_png, .script = "fromPng"},
    {.name = "shell:image.from_rgba", .permission = permission_id::image, .run = image_from_rgba, .script = "fromRgba"},
    {.name = "shell:image.size", .permission = permission_id::image, .run = image_size, .script = "size"},
    {.name = "shell:image.rgba", .permission = permission_id::image, .run = image_rgba, .script = "rgba"},
};

}  // namespace

std::span<const Command> image_commands() { return rows; }

}  // namespace veltro::app
