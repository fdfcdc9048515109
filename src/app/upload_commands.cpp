// The upload and deletion commands: two asynchronous uploads and the synchronous deletion.
#include <unistd.h>
#include <exception>
#include <filesystem>
#include <functional>

#include "app/command_table.h"
#include "base/channel.h"
#include "base/json_out.h"
#include "recordings/recording_path.h"
#include "upload/presigned_put.h"
#include "upload/recording_file_body.h"

namespace veltro::app {

namespace {

// Upload task. Runs `work` on the pool for blocking work and waits for it; fails with a description
// when the pool destroyed the job unrun or the job threw.
template <class T>
Result<T> run_blocking(platform::Shell& shell, std::move_only_function<T()> work) {
  return call_and_wait<T>(
      [&shell](platform::Job task) {
        shell.spawn_blocking(std::move(task));
        return Status{};
      },
      [work = std::move(work)](const Sender<Result<T>>& reply) mutable {
        try {
          reply.send(work());
        } catch (const std::exception& error) {
          reply.send(fail(std::string("task panicked: ") + error.what()));
        } catch (...) {
          reply.send(fail("task panicked"));
        }
      },
      "task was cancelled");
}

// Upload task. The command's work with its answer; an exception becomes an error answer.
void answer_guarded(Reply& reply, const std::function<Status()>& work) {
  Answer answer;
  try {
    answer = null_answer(work());
  } catch (const std::exception& error) {
    answer = fail(std::string("Upload task failed: ") + error.what());
  }
  reply(std::move(answer));
}

Status upload_bytes(CommandArgs& args) {
  auto url = args.string("url");
  if (!url) return fail(url.error());
  auto body = args.bytes("body");
  if (!body) return fail(body.error());
  auto content_type = args.string("contentType");
  if (!content_type) return fail(content_type.error());
  return upload::put_bytes_to_presigned_url(*url, *content_type, std::move(*body));
}

Status upload_file(platform::Shell& shell, CommandArgs& args) {
  auto url = args.string("url");
  if (!url) return fail(url.error());
  auto file_path = args.string("filePath");
  if (!file_path) return fail(file_path.error());
  auto content_type = args.string("contentType");
  if (!content_type) return fail(content_type.error());

  auto path = recordings::resolve_recording_path(*file_path);
  if (!path) return fail("Could not read recording file: " + path.error());
  // The body is read from this descriptor while it is sent, so memory stays small whatever the size.
  auto body = upload::open_recording_file(*path);
  if (!body) return fail("Could not read recording file: " + body.error());

  Status uploaded = upload::put_to_presigned_url(*url, *content_type, **body);
  if (uploaded) {
    // Only once the store has the object; a failed removal leaves the upload's outcome unchanged.
    (void)run_blocking<int>(shell, [path = *path] { return ::unlink(path.c_str()); });
  }
  return uploaded;
}

void upload_presigned_put(CommandContext& context, CommandArgs args, Reply reply) {
  context.shell.spawn_task([args = std::move(args), reply = std::move(reply)]() mutable {
    answer_guarded(reply, [&] { return upload_bytes(args); });
  });
}

void upload_presigned_put_path(CommandContext& context, CommandArgs args, Reply reply) {
  context.shell.spawn_task([&shell = context.shell, args = std::move(args), reply = std::move(reply)]() mutable {
    answer_guarded(reply, [&] { return upload_file(shell, args); });
  });
}

void delete_recording_file(CommandContext&, CommandArgs args, Reply reply) {
  auto file_path = args.string("filePath");
  if (!file_path) return reply(fail(file_path.error()));
  reply(null_answer(recordings::delete_recording_file(*file_path)));
}

constexpr Command rows[] = {
    {"upload_presigned_put", permission_id::live_recording, upload_presigned_put},
    {"upload_presigned_put_path", permission_id::live_recording, upload_presigned_put_path},
    {"delete_recording_file", permission_id::live_recording, delete_recording_file},
};

}  // namespace

std::span<const Command> upload_commands() { return rows; }

}  // namespace veltro::app
