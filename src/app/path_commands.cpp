// Folders the page may want to name (the application's own, the user's) and operations on paths as
// text. Nothing here reads or writes a file, except the user-dirs configuration the user's folders
// are named in.
#include <filesystem>
#include <system_error>

#include "app/command_table.h"
#include "base/json_out.h"
#include "base/os_error.h"
#include "base/path_text.h"
#include "base/user_dirs.h"
#include "base/utf8.h"

namespace veltro::app {

namespace {

using Folder = Result<std::filesystem::path> (*)();

Result<std::filesystem::path> app_data() { return app_dir(UserDir::data); }
Result<std::filesystem::path> app_config() { return app_dir(UserDir::config); }
Result<std::filesystem::path> app_cache() { return app_dir(UserDir::cache); }
Result<std::filesystem::path> app_state() { return app_dir(UserDir::state); }
// The state folder is where the base-directory rules put logs; the application writes none today.
Result<std::filesystem::path> app_log() {
  auto state = app_dir(UserDir::state);
  if (!state) return state;
  return *state / "logs";
}
template <UserFolder which>
Result<std::filesystem::path> user() {
  return user_folder(which);
}
Result<std::filesystem::path> temp() { return temp_dir(); }

template <Folder folder>
void answer_folder(CommandContext&, CommandArgs, Reply reply) {
  auto path = folder();
  if (!path) return reply(fail(path.error()));
  // The environment may hold any bytes; the page can only be given text.
  if (first_invalid_utf8(path->native()))
    return reply(fail("the folder " + to_valid_utf8(path->native()) + " is not UTF-8 text"));
  reply(json::quote(path->native()));
}

// The handler of an operation from one path to one path.
template <std::string (*operation)(std::string_view)>
void answer_on_path(CommandContext&, CommandArgs args, Reply reply) {
  auto path = args.string("path");
  if (!path) return reply(fail(path.error()));
  reply(json::quote(operation(*path)));
}

void path_join(CommandContext&, CommandArgs args, Reply reply) {
  auto parts = args.strings("parts");
  if (!parts) return reply(fail(parts.error()));
  reply(json::quote(path_text::join(*parts)));
}

// Relative parts are taken in the application's working folder, as a command line would.
void path_resolve(CommandContext&, CommandArgs args, Reply reply) {
  auto parts = args.strings("parts");
  if (!parts) return reply(fail(parts.error()));
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  if (error) return reply(fail("no working folder: " + os_error_text(error.value())));
  reply(json::quote(path_text::resolve(*parts, here.native())));
}

void path_is_absolute(CommandContext&, CommandArgs args, Reply reply) {
  auto path = args.string("path");
  if (!path) return reply(fail(path.error()));
  reply(json::boolean(path_text::is_absolute(*path)));
}

void path_separator(CommandContext&, CommandArgs, Reply reply) { reply(json::quote(path_text::separator)); }

constexpr Command rows[] = {
    {"shell:path.app_data_dir", permission_id::path, answer_folder<app_data>, false, "appDataDir"},
    {"shell:path.app_config_dir", permission_id::path, answer_folder<app_config>, false, "appConfigDir"},
    {"shell:path.app_cache_dir", permission_id::path, answer_folder<app_cache>, false, "appCacheDir"},
    {"shell:path.app_log_dir", permission_id::path, answer_folder<app_log>, false, "appLogDir"},
    {"shell:path.app_state_dir", permission_id::path, answer_folder<app_state>, false, "appStateDir"},
    {"shell:path.home_dir", permission_id::path, answer_folder<home_dir>, false, "homeDir"},
    {"shell:path.desktop_dir", permission_id::path, answer_folder<user<UserFolder::desktop>>, false, "desktopDir"},
    {"shell:path.document_dir", permission_id::path, answer_folder<user<UserFolder::documents>>, false, "documentDir"},
    {"shell:path.download_dir", permission_id::path, answer_folder<user<UserFolder::download>>, false, "downloadDir"},
    {"shell:path.music_dir", permission_id::path, answer_folder<user<UserFolder::music>>, false, "musicDir"},
    {"shell:path.picture_dir", permission_id::path, answer_folder<user<UserFolder::pictures>>, false, "pictureDir"},
    {"shell:path.video_dir", permission_id::path, answer_folder<user<UserFolder::videos>>, false, "videoDir"},
    {"shell:path.temp_dir", permission_id::path, answer_folder<temp>, false, "tempDir"},
    {"shell:path.join", permission_id::path, path_join, false, "join"},
    {"shell:path.normalize", permission_id::path, answer_on_path<path_text::normalize>, false, "normalize"},
    {"shell:path.resolve", permission_id::path, path_resolve, false, "resolve"},
    {"shell:path.dirname", permission_id::path, answer_on_path<path_text::dirname>, false, "dirname"},
    {"shell:path.basename", permission_id::path, answer_on_path<path_text::basename>, false, "basename"},
    {"shell:path.extension", permission_id::path, answer_on_path<path_text::extension>, false, "extension"},
    {"shell:path.is_absolute", permission_id::path, path_is_absolute, false, "isAbsolute"},
    {"shell:path.separator", permission_id::path, path_separator, false, "separator"},
};

}  // namespace

std::span<const Command> path_commands() { return rows; }

}  // namespace veltro::app
